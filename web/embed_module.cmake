# Writes the WebAssembly module MODULE as a script, SCRIPT, that defines it in base64: a page
# opened from disk may load scripts but not fetch files.
find_program(BASE64 base64 REQUIRED)
execute_process(COMMAND ${BASE64} -w0 ${MODULE} OUTPUT_VARIABLE encoded COMMAND_ERROR_IS_FATAL ANY)
file(WRITE ${SCRIPT} "// The roll page's WebAssembly module, made by the build.\nconst ROLL_MODULE_BASE64 = \"${encoded}\";\n")
