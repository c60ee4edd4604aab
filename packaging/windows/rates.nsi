; The per-user installer of the converter (makensis -INPUTCHARSET UTF8).
; packaging/windows/package.sh passes:
;   VERSION   the program's version (1.0.0)
;   PAGE_URL  the rate page the build reads
;   STAGE     the folder holding the portable program (rates.exe and what it loads)
;   FILES     the generated list of its files (File and Delete lines)
;   ICON      the program's icon (.ico)
;   OUTFILE   the installer to write
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
; For the one user who runs it: no administrator, nothing outside the profile.
RequestExecutionLevel user
ManifestDPIAware true

!include "${FILES}"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Rates"

Name "Rates ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Rates"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "Rates ${VERSION} — ${PAGE_URL}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "Rates"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "Rates ${VERSION} setup"
VIAddVersionKey /LANG=1033 "Comments" "Rate page: ${PAGE_URL}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Rates developers"

!include MUI2.nsh
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_WELCOMEPAGE_TEXT "$(WelcomeText)"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\rates.exe"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Russian"
!insertmacro MUI_LANGUAGE "English"

LangString WelcomeText ${LANG_RUSSIAN} "Программа Rates ${VERSION} будет установлена только для вас, без прав администратора.$\r$\n$\r$\nЭта сборка берёт курсы со страницы$\r$\n${PAGE_URL}$\r$\nКнопка «Курсы» работает, только когда эта страница доступна с вашего компьютера. «Перевод» работает и без неё."
LangString WelcomeText ${LANG_ENGLISH} "Rates ${VERSION} will be installed for you alone; no administrator rights are needed.$\r$\n$\r$\nThis build reads its rates from the page$\r$\n${PAGE_URL}$\r$\nThe button «Курсы» (refresh) works only where your computer can reach that page. «Перевод» (convert) works without it."
LangString ShortcutText ${LANG_RUSSIAN} "Доллар и евро в рубли; курсы со страницы ${PAGE_URL}"
LangString ShortcutText ${LANG_ENGLISH} "Dollar and euro to rubles; rates from ${PAGE_URL}"

Section "Rates"
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  !insertmacro InstallFiles
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\Rates.lnk" "$INSTDIR\rates.exe" "" "$INSTDIR\rates.exe" 0 \
    SW_SHOWNORMAL "" "$(ShortcutText)"

  ; The entry in the installed programs.
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Rates"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Rates developers"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Comments" "Rate page: ${PAGE_URL}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\rates.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
SectionEnd

Section "Uninstall"
  SetShellVarContext current
  Delete "$SMPROGRAMS\Rates.lnk"
  ; Only what was installed: the folder may have been one the user keeps other files in.
  !insertmacro UninstallFiles
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  ; Made by the install where no other program had made it; kept if not empty.
  RMDir "$LOCALAPPDATA\Programs"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
