@echo off
rem Shows volra's whole job without touching your files: copies the example
rem tables and the download files they name into a new folder under %TEMP%
rem and runs volra.exe (the one of this ZIP) there with the arguments given
rem (none: the MIXTURE table, asking before each rename).  Try also: -N (no
rem questions), TABLE.LOG (the table layout), and a second run with -R in
rem that folder to turn the names back.  examples\demo.sh does the same on
rem Linux.
setlocal
set "examples=%~dp0"
set "volra=%examples%..\volra.exe"
if not exist "%volra%" (
  echo demo.cmd: there is no volra.exe next to the examples folder 1>&2
  exit /b 1
)
set "dir=%TEMP%\volra-demo-%RANDOM%%RANDOM%"
mkdir "%dir%"
if not exist "%dir%\" exit /b 1
copy /y "%examples%MIXTURE" "%dir%" >nul
if errorlevel 1 exit /b 1
copy /y "%examples%TABLE.LOG" "%dir%" >nul
if errorlevel 1 exit /b 1
rem Each download file is one line of text naming its record; the redirection
rem comes first so that no record's last character is taken for a handle.
for /f "usebackq eol=# tokens=1,*" %%a in ("%examples%downloads.txt") do >"%dir%\%%a" echo download file of the record %%b
echo Scratch folder: %dir%
echo Before:
dir /b "%dir%"
pushd "%dir%"
"%volra%" %*
set status=%ERRORLEVEL%
popd
echo.
echo After:
dir /b "%dir%"
exit /b %status%
