#!/usr/bin/env node
'use strict';
// Veröffentlicht eine Version der Desktop-App: kopiert die Programmdatei in den Release-Ordner,
// signiert "<präfix> <version> <sha256>" mit dem Ed25519-Schlüssel und schreibt latest.json.
//
//   node scripts/app-veroeffentlichen.js --datei MorvaQuellwerk.exe --version 0.3.20 \
//        --schluessel release.pem --ziel <Release-Ordner> [--hinweis "…"] [--praefix …]
//   node scripts/app-veroeffentlichen.js --neuer-schluessel release.pem
//        legt einen Schlüssel an (nur für den Benutzer lesbar) und zeigt den öffentlichen Teil,
//        den der Bau als QW_UPDATE_SCHLUESSEL erhält.
const crypto = require('crypto');
const fs = require('fs');
const path = require('path');

// Muss dem Präfix entsprechen, mit dem die App gebaut ist (QW_RELEASE_PRAEFIX).
const PRAEFIX = 'quellwerkdesktop-app';
const VERSION = /^\d+(\.\d+){0,5}$/;
const DATEINAME = /^[A-Za-z0-9_-][A-Za-z0-9._-]{0,199}$/;

function argumente(liste) {
  const a = {};
  for (let i = 0; i < liste.length; i++) {
    const name = liste[i];
    if (!name.startsWith('--')) throw new Error(`Unbekanntes Argument: ${name}`);
    const wert = liste[i + 1];
    if (wert === undefined || wert.startsWith('--')) throw new Error(`${name} braucht einen Wert`);
    a[name.slice(2)] = wert;
    i++;
  }
  return a;
}

// Der öffentliche Schlüssel als 32 Bytes: SPKI-DER ohne seinen 12-Byte-Kopf.
function oeffentlicherText(privat) {
  const der = crypto.createPublicKey(privat).export({ type: 'spki', format: 'der' });
  return der.subarray(12).toString('base64');
}

function neuerSchluessel(datei) {
  const { privateKey } = crypto.generateKeyPairSync('ed25519');
  const pem = privateKey.export({ type: 'pkcs8', format: 'pem' });
  fs.writeFileSync(datei, pem, { mode: 0o600, flag: 'wx' });
  return oeffentlicherText(privateKey);
}

function signiere(privat, praefix, version, sha256) {
  return crypto.sign(null, Buffer.from(`${praefix} ${version} ${sha256}`, 'utf8'), privat).toString('base64');
}

function veroeffentliche(o) {
  for (const n of ['datei', 'version', 'schluessel', 'ziel']) if (!o[n]) throw new Error(`--${n} fehlt`);
  if (!VERSION.test(o.version)) throw new Error('Die Version besteht aus Zahlen mit Punkten, etwa 0.3.20');
  const name = o.name || path.basename(o.datei);
  if (!DATEINAME.test(name) || name === 'latest.json') throw new Error(`Ungeeigneter Dateiname: ${name}`);
  const privat = crypto.createPrivateKey(fs.readFileSync(o.schluessel));
  if (privat.asymmetricKeyType !== 'ed25519') throw new Error('Der Schlüssel ist kein Ed25519-Schlüssel');
  const praefix = o.praefix || PRAEFIX;
  const bytes = fs.readFileSync(o.datei);
  const sha256 = crypto.createHash('sha256').update(bytes).digest('hex');
  fs.mkdirSync(o.ziel, { recursive: true });
  fs.writeFileSync(path.join(o.ziel, name), bytes);
  const manifest = {
    version: o.version,
    datei: name,
    sha256,
    signatur: signiere(privat, praefix, o.version, sha256),
    groesse: bytes.length,
    hinweis: o.hinweis || '',
  };
  // Erst die Datei, dann das Manifest in einem Schritt: wer latest.json sieht, findet die Datei.
  const tmp = path.join(o.ziel, `.latest.json.${process.pid}`);
  fs.writeFileSync(tmp, `${JSON.stringify(manifest, null, 2)}\n`);
  fs.renameSync(tmp, path.join(o.ziel, 'latest.json'));
  return manifest;
}

function main() {
  try {
    const o = argumente(process.argv.slice(2));
    if (o['neuer-schluessel']) {
      console.log(neuerSchluessel(o['neuer-schluessel']));
      return;
    }
    const m = veroeffentliche(o);
    console.log(`Version ${m.version} veröffentlicht: ${m.datei} (${m.groesse} Bytes)`);
  } catch (e) {
    console.error(e.message);
    process.exit(1);
  }
}

if (require.main === module) main();

module.exports = { veroeffentliche, signiere, oeffentlicherText, PRAEFIX };
