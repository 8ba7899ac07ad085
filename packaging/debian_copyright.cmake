# The Debian copyright file, in the machine-readable format, made from the license files
# themselves so that it cannot drift from them: each file's "Copyright" lines become the
# stanza's Copyright field and the text after them its license text.
function(dep5_stanza files license_name license_file comment out)
    file(READ ${license_file} text)
    string(REGEX MATCHALL "Copyright \\([cC]\\) [^\n]*" notices "${text}")
    list(GET notices -1 last)
    string(FIND "${text}" "${last}" at)
    string(LENGTH "${last}" length)
    math(EXPR at "${at} + ${length}")
    string(SUBSTRING "${text}" ${at} -1 body)
    string(STRIP "${body}" body)
    # Continuation lines start with a space; an empty one is a lone full stop.
    string(REGEX REPLACE "\n[ \t]*\n" "\n.\n" body "${body}")
    string(REPLACE "\n" "\n " body " ${body}")
    string(REGEX REPLACE "Copyright \\([cC]\\) " "" holders "${notices}")
    string(REPLACE ";" "\n " holders "${holders}")
    set(stanza "Files: ${files}\nCopyright: ${holders}\nLicense: ${license_name}\n${body}\n")
    if(comment)
        set(stanza "${stanza}Comment: ${comment}\n")
    endif()
    set(${out} "${stanza}" PARENT_SCOPE)
endfunction()
