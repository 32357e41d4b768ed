@echo off
rem Beendet die PC-Bruecke und ihren Tunnel.
cd /d "%~dp0"
node scripts\bruecke.js --stopp
