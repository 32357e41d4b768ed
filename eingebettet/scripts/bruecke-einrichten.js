#!/usr/bin/env node
'use strict';
// Richtet die PC-Brücke ein.
//   --auto            ohne Fragen: TW_SERVER, TW_SCHLUESSEL und TW_AUTOSTART ("1"/"0") aus der
//                     Umgebung prüfen, in .env schreiben, Autostart anlegen, Brücke starten
//   --nur-autostart   nur den Autostart-Eintrag aus den Einstellungen in .env neu anlegen
//   --sprache de|en|pl  Sprache der Meldungen
// Die letzte Zeile der Ausgabe ist bei einem Fehler sein Grund. Der Schlüssel wird nie ausgegeben.
const fs = require('fs');
const http = require('http');
const https = require('https');
const path = require('path');
const { spawnSync } = require('child_process');
const { liesEnv, schreibeEnv, SCHLUESSEL, WURZEL } = require('./bruecke');

const TEXTE = {
  server: ['TW_SERVER muss eine http- oder https-Adresse sein.', 'TW_SERVER must be an http or https address.', 'TW_SERVER musi być adresem http lub https.'],
  schluessel: ['TW_SCHLUESSEL fehlt oder ist ungültig.', 'TW_SCHLUESSEL is missing or invalid.', 'Brak TW_SCHLUESSEL lub jest nieprawidłowy.'],
  abgelehnt: ['Der Server nimmt den Schlüssel nicht an.', 'The server does not accept the key.', 'Serwer nie przyjmuje klucza.'],
  unerreichbar: ['Server nicht erreichbar: {}', 'Server not reachable: {}', 'Serwer nieosiągalny: {}'],
  fertig: ['Die Brücke ist eingerichtet und läuft.', 'The bridge is set up and running.', 'Mostek jest skonfigurowany i działa.'],
  autostart: ['Autostart eingerichtet: {}', 'Autostart set up: {}', 'Autostart skonfigurowany: {}'],
  nichtEingerichtet: ['Die Brücke ist noch nicht eingerichtet (.env fehlt).', 'The bridge is not set up yet (.env is missing).', 'Mostek nie jest jeszcze skonfigurowany (brak .env).'],
  start: ['Die Brücke startet nicht: {}', 'The bridge does not start: {}', 'Mostek się nie uruchamia: {}'],
};

function argumente(liste) {
  const a = { auto: false, nurAutostart: false, sprache: 'de' };
  for (let i = 0; i < liste.length; i++) {
    if (liste[i] === '--auto') a.auto = true;
    else if (liste[i] === '--nur-autostart') a.nurAutostart = true;
    else if (liste[i] === '--sprache') a.sprache = liste[++i];
  }
  return a;
}

function text(sprache, name, wert = '') {
  const spalte = { de: 0, en: 1, pl: 2 }[sprache] ?? 0;
  return TEXTE[name][spalte].replace('{}', wert);
}

// Der Autostart-Eintrag im Startup-Ordner der Windows-Anmeldung: startet start.bat ohne Fenster.
function autostartPfad(umgebung = process.env) {
  const basis = umgebung.APPDATA || process.cwd();
  return path.join(basis, 'Microsoft', 'Windows', 'Start Menu', 'Programs', 'Startup', 'Morva-Quellwerk-Bruecke.vbs');
}

// Nur Windows kennt den Startup-Ordner; anderswo legt die App den Eintrag des Systems an.
function legeAutostartAn() {
  if (process.platform !== 'win32') return null;
  const datei = autostartPfad();
  fs.mkdirSync(path.dirname(datei), { recursive: true });
  const start = path.join(WURZEL, 'start.bat').replace(/"/g, '""');
  fs.writeFileSync(datei, `' Morva Quellwerk: PC-Brücke bei der Anmeldung starten\r\n` +
    `CreateObject("WScript.Shell").Run """${start}""", 0, False\r\n`);
  return datei;
}

function meldeAutostart(t) {
  const datei = legeAutostartAn();
  if (datei) console.log(t('autostart', datei));
}

// GET /api/bruecke mit dem Schlüssel: 200 heißt, der Server kennt ihn.
function pruefeSchluessel(server, schluessel) {
  return new Promise((erfuellt) => {
    const ziel = new URL(`${server}/api/bruecke`);
    const modul = ziel.protocol === 'https:' ? https : http;
    const req = modul.get(ziel, { headers: { Authorization: `Bearer ${schluessel}` }, timeout: 15000 }, (res) => {
      res.resume();
      erfuellt({ status: res.statusCode });
    });
    req.on('timeout', () => req.destroy(new Error('Zeitüberschreitung')));
    req.on('error', (e) => erfuellt({ fehler: e.message }));
  });
}

function starteBruecke() {
  const r = spawnSync(process.execPath, [path.join(__dirname, 'bruecke.js'), '--start'], { cwd: WURZEL, stdio: 'inherit', timeout: 30000 });
  if (r.error) throw r.error;
  if (r.status !== 0) throw new Error(`bruecke.js --start: ${r.status}`);
}

async function main() {
  const a = argumente(process.argv.slice(2));
  const t = (name, wert) => text(a.sprache, name, wert);
  if (a.nurAutostart) {
    const e = liesEnv();
    if (!e.TW_SCHLUESSEL) throw new Error(t('nichtEingerichtet'));
    if (e.TW_AUTOSTART !== '0') meldeAutostart(t);
    return;
  }
  if (!a.auto) throw new Error('--auto oder --nur-autostart');
  const server = String(process.env.TW_SERVER || '').trim().replace(/\/+$/, '');
  try {
    if (!['http:', 'https:'].includes(new URL(server).protocol)) throw new Error();
  } catch (e) {
    throw new Error(t('server'));
  }
  const schluessel = String(process.env.TW_SCHLUESSEL || '').trim();
  if (!SCHLUESSEL.test(schluessel)) throw new Error(t('schluessel'));
  const antwort = await pruefeSchluessel(server, schluessel);
  if (antwort.fehler) throw new Error(t('unerreichbar', antwort.fehler));
  if (antwort.status === 401 || antwort.status === 403) throw new Error(t('abgelehnt'));
  if (antwort.status !== 200) throw new Error(t('unerreichbar', `HTTP ${antwort.status}`));
  const autostart = process.env.TW_AUTOSTART === '0' ? '0' : '1';
  schreibeEnv({ TW_SERVER: server, TW_SCHLUESSEL: schluessel, TW_AUTOSTART: autostart });
  if (autostart === '1') meldeAutostart(t);
  try {
    starteBruecke();
  } catch (e) {
    throw new Error(t('start', e.message));
  }
  console.log(t('fertig'));
}

if (require.main === module) {
  main().catch((e) => {
    console.error(e.message);
    process.exit(1);
  });
}

module.exports = { autostartPfad };
