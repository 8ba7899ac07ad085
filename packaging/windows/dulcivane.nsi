; The Windows installer: both programs for the current user only (no administrator), a Start menu
; entry, .velm files opened by the viewer with the drawing's icon, and velm.exe's folder on the
; user's PATH. The uninstaller takes away every file and key this made, and the folder from PATH.
; makensis is given VERSION, VIEWER, VELM, ICON and OUTFILE with -D, and TARGET (amd64-unicode)
; for the 64-bit build's installer, which runs where its programs run.
!ifdef TARGET
Target ${TARGET}
!else
Unicode true
!endif
!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "WordFunc.nsh"

!define PRODUCT "Dulcivane"
!define PROGID "Dulcivane.VelmScan"
!define CLASSES "Software\Classes"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Dulcivane"
; Tells Explorer that an association changed, so icons and the open command apply at once.
!define SHCNE_ASSOCCHANGED 0x08000000
!define ENVIRONMENT "Environment"

; "setup" in the name is what users look for; the manifest asks for no elevation, so the name's
; compatibility handling has nothing to raise.
!pragma warning disable 9000

Name "${PRODUCT}"
OutFile "${OUTFILE}"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
SetCompressor /SOLID lzma

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${PRODUCT} ${VERSION} setup"
VIAddVersionKey "LegalCopyright" "the Dulcivane developers"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\dulcivane.exe"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Function .onInit
    SetShellVarContext current
FunctionEnd

Function un.onInit
    SetShellVarContext current
FunctionEnd

Section "Install"
    ; Older systems have no per-user programs folder until something makes one; if this does, the
    ; uninstaller takes it away again when nothing else is in it.
    ${IfNot} ${FileExists} "$LOCALAPPDATA\Programs\*.*"
        WriteRegDWORD HKCU "${UNINSTALL_KEY}" "MadeProgramsFolder" 1
    ${EndIf}
    SetOutPath "$INSTDIR"
    File "/oname=dulcivane.exe" "${VIEWER}"
    File "/oname=velm.exe" "${VELM}"
    ; The program's own icon is the specified 32 x 32 one; the desktop shows the drawing instead.
    File "/oname=dulcivane.ico" "${ICON}"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\dulcivane.exe" "" "$INSTDIR\dulcivane.ico" 0

    WriteRegStr HKCU "${CLASSES}\.velm" "" "${PROGID}"
    WriteRegStr HKCU "${CLASSES}\.velm" "Content Type" "application/x-velm-scan"
    WriteRegStr HKCU "${CLASSES}\${PROGID}" "" "VELM piano roll scan"
    WriteRegStr HKCU "${CLASSES}\${PROGID}\DefaultIcon" "" "$INSTDIR\dulcivane.ico"
    WriteRegStr HKCU "${CLASSES}\${PROGID}\shell\open\command" "" '"$INSTDIR\dulcivane.exe" "%1"'

    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "the Dulcivane developers"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\dulcivane.ico"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
    System::Call 'shell32::SHChangeNotify(i ${SHCNE_ASSOCCHANGED}, i 0, p 0, p 0)'

    ; velm on the user's PATH, added once however often this runs; REG_EXPAND_SZ keeps the
    ; user's own %VARIABLES% in it working.
    ReadRegStr $0 HKCU "${ENVIRONMENT}" "Path"
    ${WordAdd} "$0" ";" "+$INSTDIR" $1
    WriteRegExpandStr HKCU "${ENVIRONMENT}" "Path" "$1"
    ; Running programs (Explorer, and through it new consoles) read the environment again.
    SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:${ENVIRONMENT}" /TIMEOUT=500
SectionEnd

Section "Uninstall"
    ; The folder off the user's PATH, the rest of it as it was; a PATH left empty goes too.
    ReadRegStr $0 HKCU "${ENVIRONMENT}" "Path"
    ${un.WordAdd} "$0" ";" "-$INSTDIR" $1
    ${If} $1 == ""
        DeleteRegValue HKCU "${ENVIRONMENT}" "Path"
    ${ElseIf} $1 != $0
        WriteRegExpandStr HKCU "${ENVIRONMENT}" "Path" "$1"
    ${EndIf}
    SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:${ENVIRONMENT}" /TIMEOUT=500

    Delete "$INSTDIR\dulcivane.exe"
    Delete "$INSTDIR\velm.exe"
    Delete "$INSTDIR\dulcivane.ico"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    Delete "$SMPROGRAMS\${PRODUCT}.lnk"
    ReadRegDWORD $0 HKCU "${UNINSTALL_KEY}" "MadeProgramsFolder"
    ${If} $0 == 1
        RMDir "$LOCALAPPDATA\Programs"
    ${EndIf}

    ; .velm may have been given to another program since; then it stays theirs.
    ReadRegStr $0 HKCU "${CLASSES}\.velm" ""
    ${If} $0 == "${PROGID}"
        DeleteRegKey HKCU "${CLASSES}\.velm"
    ${EndIf}
    DeleteRegKey HKCU "${CLASSES}\${PROGID}"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
    System::Call 'shell32::SHChangeNotify(i ${SHCNE_ASSOCCHANGED}, i 0, p 0, p 0)'
SectionEnd
