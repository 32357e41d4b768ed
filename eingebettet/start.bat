@echo off
rem Startet die PC-Bruecke im Hintergrund (eine laufende wird vorher beendet).
rem Bei der Windows-Anmeldung fehlt node im PATH: dann das Node der App daneben.
cd /d "%~dp0"
set "NODE=node"
if exist "%~dp0..\node\node.exe" set "NODE=%~dp0..\node\node.exe"
"%NODE%" scripts\bruecke.js --start
