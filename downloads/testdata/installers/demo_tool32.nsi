; A small real 32-bit Windows installer, as most installers are: on 64-bit Windows it installs into
; Program Files (x86)\VzDemoTool32 and writes its Uninstall key in the 32-bit registry view (Wow6432Node), since it
; names neither the 64-bit folder nor the 64-bit view. Its settings file under %APPDATA%\VzDemoTool32 stays behind
; when its uninstaller removes the program folder and the key. Silent with /S.
; Built with: makensis -DOUTFILE=<path> demo_tool32.nsi
Unicode true
Target x86-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
SilentInstall normal

!ifndef OUTFILE
  !define OUTFILE "demo_tool32_setup.exe"
!endif
!define PRODUCT "VzDemoTool32"
!define VERSION "3.2.1"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES\${PRODUCT}"

Section "Install"
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  File "/oname=readme.txt" "demo_tool_readme.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  SetOutPath "$APPDATA\${PRODUCT}"
  File "/oname=settings.ini" "leftover_demo_settings.ini"
  SetOutPath "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "三十二位演示 ${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Vz Test Makers"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\uninstall.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  Delete "$INSTDIR\readme.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
