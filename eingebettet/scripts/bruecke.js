#!/usr/bin/env node
'use strict';
// Die PC-Brücke: meldet sich mit TW_SERVER und TW_SCHLUESSEL beim Server an und hält die
// Verbindung; mit TW_RDP_TUNNEL hält sie dazu den SSH-Tunnel (scripts/rdp-tunnel.js).
//
//   node scripts/bruecke.js            läuft im Vordergrund
//   node scripts/bruecke.js --start    beendet eine laufende Brücke und startet sie im Hintergrund
//   node scripts/bruecke.js --stopp    beendet die laufende Brücke
// Einstellungen stehen in .env neben diesem Ordner; die Umgebung gewinnt.
const { spawn, spawnSync } = require('child_process');
const fs = require('fs');
const http = require('http');
const https = require('https');
const os = require('os');
const path = require('path');

const WURZEL = path.resolve(__dirname, '..');
const ENV = path.join(WURZEL, '.env');
const PID = path.join(WURZEL, 'bruecke.pid');
const LOG = path.join(WURZEL, 'bruecke.log');
const WARTEN_MS = [1000, 2000, 5000, 10000, 30000];
const SCHLUESSEL = /^[A-Za-z0-9_-]{20,200}$/;

// Zeilen "SCHLÜSSEL=wert"; andere Zeilen bleiben beim Schreiben stehen.
function liesEnv(datei = ENV) {
  const werte = {};
  let text = '';
  try { text = fs.readFileSync(datei, 'utf8'); } catch (e) { if (e.code !== 'ENOENT') throw e; }
  for (const zeile of text.split('\n')) {
    const z = zeile.replace(/\r$/, '');
    const i = z.indexOf('=');
    if (i > 0) werte[z.slice(0, i)] = z.slice(i + 1);
  }
  return werte;
}

// Ersetzt die Zeilen der genannten Schlüssel und hängt sie an; die Datei ist nur für den Benutzer lesbar.
function schreibeEnv(paare, datei = ENV) {
  let text = '';
  try { text = fs.readFileSync(datei, 'utf8'); } catch (e) { if (e.code !== 'ENOENT') throw e; }
  const namen = new Set(Object.keys(paare));
  const zeilen = text.split('\n').map((z) => z.replace(/\r$/, ''))
    .filter((z) => z !== '' && !(z.includes('=') && namen.has(z.slice(0, z.indexOf('=')))));
  for (const [k, v] of Object.entries(paare)) zeilen.push(`${k}=${v}`);
  const tmp = `${datei}.${process.pid}.tmp`;
  fs.writeFileSync(tmp, `${zeilen.join('\n')}\n`, { mode: 0o600 });
  fs.renameSync(tmp, datei);
  fs.chmodSync(datei, 0o600);
}

function einstellungen() {
  const e = { ...liesEnv(), ...Object.fromEntries(Object.entries(process.env).filter(([k]) => k.startsWith('TW_'))) };
  return e;
}

function protokoll(text) {
  console.log(`${new Date().toISOString()} ${text}`);
}

function laeuft(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch (e) {
    return e.code === 'EPERM';
  }
}

function liesPid() {
  try {
    const pid = Number(fs.readFileSync(PID, 'utf8').trim());
    return Number.isInteger(pid) && pid > 0 ? pid : null;
  } catch (e) {
    return null;
  }
}

function gleicherPfad(a, b) {
  try { return fs.realpathSync(a) === fs.realpathSync(b); } catch (e) { return false; }
}

// Ob `pid` diese Brücke ist. Die PID-Datei überlebt einen Absturz und jeden Neustart des PCs; ihre
// Nummer gehört danach oft einem anderen Programm, das ein Stopp nicht treffen darf.
function istBruecke(pid) {
  if (!laeuft(pid)) return false;
  if (process.platform === 'win32') {
    const r = spawnSync('powershell.exe', ['-NoProfile', '-NonInteractive', '-Command',
      `(Get-CimInstance Win32_Process -Filter 'ProcessId=${pid}').CommandLine`],
    { encoding: 'utf8', windowsHide: true, timeout: 15000 });
    // Ohne PowerShell bleibt nur die Nummer.
    if (r.error || r.status !== 0) return true;
    return r.stdout.toLowerCase().includes('bruecke.js');
  }
  try {
    const argumente = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0');
    const ordner = fs.readlinkSync(`/proc/${pid}/cwd`);
    return argumente.some((a) => path.basename(a) === 'bruecke.js' && gleicherPfad(path.resolve(ordner, a), __filename));
  } catch (e) {
    return false;
  }
}

// Beendet die Brücke der PID-Datei und wartet bis zu 5 s, dass sie weg ist.
async function stoppe() {
  const pid = liesPid();
  if (pid && pid !== process.pid && istBruecke(pid)) {
    try { process.kill(pid, 'SIGTERM'); } catch (e) { /* schon weg */ }
    for (let i = 0; i < 50 && laeuft(pid); i++) await new Promise((r) => setTimeout(r, 100));
  }
  try { fs.unlinkSync(PID); } catch (e) { /* keine Datei */ }
}

async function starteImHintergrund() {
  await stoppe();
  const log = fs.openSync(LOG, 'a', 0o600);
  const kind = spawn(process.execPath, [__filename], {
    cwd: WURZEL, detached: true, stdio: ['ignore', log, log], windowsHide: true,
  });
  kind.unref();
  fs.writeFileSync(PID, `${kind.pid}\n`, { mode: 0o600 });
}

function anfrageModul(adresse) {
  return adresse.protocol === 'https:' ? https : http;
}

// Hält GET /api/bruecke/verbinden offen; endet der Strom, versucht sie es mit wachsender Pause wieder.
// Ein 401 heißt: der Schlüssel ist widerrufen. Darauf hilft kein neuer Versuch; `aufgeben` beendet sie.
function verbinde(e, beenden, aufgeben) {
  let versuch = 0;
  let aktuell = null;
  const einmal = () => {
    if (beenden.jetzt) return;
    const ziel = new URL(`${e.TW_SERVER.replace(/\/+$/, '')}/api/bruecke/verbinden`);
    ziel.searchParams.set('name', os.hostname());
    const req = anfrageModul(ziel).get(ziel, { headers: { Authorization: `Bearer ${e.TW_SCHLUESSEL}` } }, (res) => {
      if (res.statusCode === 401) {
        res.resume();
        beenden.jetzt = true;
        aufgeben('Der Server nimmt den Schlüssel nicht mehr an (HTTP 401). Die Brücke hört auf; richte sie in der App neu ein.');
        return;
      }
      if (res.statusCode !== 200) {
        protokoll(`Server antwortet mit HTTP ${res.statusCode}`);
        res.resume();
        return;
      }
      versuch = 0;
      protokoll('verbunden');
      res.on('data', () => {});
    });
    aktuell = req;
    req.setTimeout(60000, () => req.destroy(new Error('keine Lebenszeichen')));
    req.on('error', (f) => protokoll(`Verbindung: ${f.message}`));
    req.on('close', () => {
      if (beenden.jetzt) return;
      const ms = WARTEN_MS[Math.min(versuch++, WARTEN_MS.length - 1)];
      setTimeout(einmal, ms);
    });
  };
  einmal();
  return () => aktuell && aktuell.destroy();
}

function halteTunnel(beenden) {
  let kind = null;
  const einmal = () => {
    if (beenden.jetzt) return;
    kind = spawn(process.execPath, [path.join(__dirname, 'rdp-tunnel.js')], { cwd: WURZEL, stdio: 'inherit', windowsHide: true });
    kind.on('exit', (code) => {
      kind = null;
      if (!beenden.jetzt) {
        protokoll(`Tunnel endete (${code}); neuer Versuch in 10 s`);
        setTimeout(einmal, 10000);
      }
    });
  };
  einmal();
  return () => kind && kind.kill('SIGTERM');
}

function main() {
  const art = process.argv[2];
  if (art === '--stopp') return stoppe();
  if (art === '--start') return starteImHintergrund();
  const e = einstellungen();
  let server;
  try {
    server = new URL(e.TW_SERVER || '');
    if (!['http:', 'https:'].includes(server.protocol)) throw new Error();
  } catch (f) {
    console.error('TW_SERVER fehlt oder ist keine http(s)-Adresse');
    process.exit(1);
  }
  if (!SCHLUESSEL.test(e.TW_SCHLUESSEL || '')) {
    console.error('TW_SCHLUESSEL fehlt oder ist ungültig');
    process.exit(1);
  }
  fs.writeFileSync(PID, `${process.pid}\n`, { mode: 0o600 });
  const beenden = { jetzt: false };
  const enden = [];
  const ende = (code = 0) => {
    beenden.jetzt = true;
    for (const f of enden) f();
    if (liesPid() === process.pid) { try { fs.unlinkSync(PID); } catch (f) { /* egal */ } }
    process.exitCode = code;
    setTimeout(() => process.exit(code), 200).unref();
  };
  enden.push(verbinde(e, beenden, (grund) => {
    protokoll(grund);
    ende(1);
  }));
  if (e.TW_RDP_TUNNEL) enden.push(halteTunnel(beenden));
  protokoll(`Brücke läuft für ${server.origin}`);
  process.on('SIGTERM', () => ende());
  process.on('SIGINT', () => ende());
}

if (require.main === module) main();

module.exports = { liesEnv, schreibeEnv, SCHLUESSEL, WURZEL, ENV };
