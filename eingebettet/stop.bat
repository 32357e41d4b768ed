@echo off
rem Beendet die PC-Bruecke und ihren Tunnel.
cd /d "%~dp0"
set "NODE=node"
if exist "%~dp0..\node\node.exe" set "NODE=%~dp0..\node\node.exe"
"%NODE%" scripts\bruecke.js --stopp
