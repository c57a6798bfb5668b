; The Windows installer of the name changer and qmzip, made by makensis in the Windows build
; (cmake/windows_installer.cmake), which defines:
;   VERSION     the project's version (the Debian package and the .zip carry the same)
;   PUBLISHER   the packages' vendor
;   NAME_CHANGER, QMZIP, QMZIP_SFX, ICON   the files to install and the installer's icon
;   OUTFILE     the installer to write
;
; A per-user installation: the name changer edits the game client in the user's own
; application-data folder and runs without elevation, so the installer asks for none either.
; It writes below the user's local application-data folder, the user's Start menu and
; HKEY_CURRENT_USER only. Silent use: setup.exe /S [/D=folder], uninstall.exe /S.

Unicode true
; The programs are x86-64; so is the installer, which spares it the 32-bit views of the file
; system and the registry.
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!define PRODUCT "QuillMark Name Changer"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\QuillmarkNameChanger"
!define SHORTCUT "$SMPROGRAMS\${PRODUCT}.lnk"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
; An update goes where the earlier version is.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"

; The installer's own version record, as Explorer shows it.
VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} ${VERSION} Setup"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${PUBLISHER}"

!include "MUI2.nsh"
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\quillmark-name-changer.exe"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Section "Install"
  SetOutPath "$INSTDIR"
  File "/oname=quillmark-name-changer.exe" "${NAME_CHANGER}"
  File "/oname=qmzip.exe" "${QMZIP}"
  File "/oname=qmzip-sfx.exe" "${QMZIP_SFX}"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortcut "${SHORTCUT}" "$INSTDIR\quillmark-name-changer.exe"

  ; The record "Installed apps" lists, and its way to remove the programs.
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\quillmark-name-changer.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Removes what the installer put there and nothing else: a file the user left in the folder
; keeps the folder, and the game client's folder is the user's.
Section "Uninstall"
  Delete "$INSTDIR\quillmark-name-changer.exe"
  Delete "$INSTDIR\qmzip.exe"
  Delete "$INSTDIR\qmzip-sfx.exe"
  Delete "${SHORTCUT}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
SectionEnd
