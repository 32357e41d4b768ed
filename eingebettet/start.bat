@echo off
rem Startet die PC-Bruecke im Hintergrund (eine laufende wird vorher beendet).
cd /d "%~dp0"
node scripts\bruecke.js --start
