; The Windows installer of Battle Log Viewer, made by scripts/windows.sh with Debian's makensis:
;   makensis -DVERSION=2.0.0 -DSTAGE=folder -DOUTFILE=setup.exe -DICON=battlelog.ico installer.nsi
; STAGE holds what the portable ZIP holds; ICON is the programs' icon.
; A 64-bit installer, as the programs are (and as Wine without its 32-bit part can run).
Target amd64-unicode
!include "MUI2.nsh"
!include "x64.nsh"

Name "Battle Log Viewer ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Battle Log Viewer"
InstallDirRegKey HKLM "Software\Battle Log Viewer" "InstallDir"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
; No "Nullsoft Install System" line above the buttons.
BrandingText " "

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
; The last page offers to start the viewer.
!define MUI_FINISHPAGE_RUN "$INSTDIR\battlelog-viewer.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Run Battle Log Viewer"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\BattleLogViewer"

!insertmacro MUI_PAGE_LICENSE "${STAGE}/LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; Installed for every user of the machine: its Start-menu entry too.
Function .onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Section "Battle Log Viewer"
  SetOutPath "$INSTDIR"
  ; An installed copy keeps its settings in %APPDATA%\battlelog, not in Program Files: no LogPath.INI.
  File /r /x LogPath.INI "${STAGE}/*"
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  CreateDirectory "$SMPROGRAMS\Battle Log Viewer"
  CreateShortcut "$SMPROGRAMS\Battle Log Viewer\Battle Log Viewer.lnk" "$INSTDIR\battlelog-viewer.exe" \
    "" "$INSTDIR\battlelog-viewer.exe" 0
  CreateShortcut "$SMPROGRAMS\Battle Log Viewer\Uninstall Battle Log Viewer.lnk" "$INSTDIR\Uninstall.exe"
  WriteRegStr HKLM "Software\Battle Log Viewer" "InstallDir" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Battle Log Viewer"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\battlelog-viewer.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  ; Only what the installer put there: the folder may hold the user's own files.
  Delete "$INSTDIR\*.exe"
  Delete "$INSTDIR\*.dll"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\GPL-3.0.txt"
  Delete "$INSTDIR\README.txt"
  RMDir /r "$INSTDIR\platforms"
  RMDir /r "$INSTDIR\styles"
  RMDir /r "$INSTDIR\imageformats"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\Battle Log Viewer\*.lnk"
  RMDir "$SMPROGRAMS\Battle Log Viewer"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DeleteRegKey HKLM "Software\Battle Log Viewer"
SectionEnd
