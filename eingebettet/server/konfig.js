'use strict';
// Einstellungen des Serverprozesses: Umgebung, config.json und die Seitenschalter des Clients.
const fs = require('fs');
const path = require('path');

const WURZEL = path.resolve(__dirname, '..');
const STANDARD_PORT = 4321;

// Schlüssel der Seitenschalter: die Route einer Seite ohne führenden "/" ("zwischenablage" für "/ablage").
const MODULE = ['projekte', 'eingang', 'laeufe', 'tokens', 'statistik', 'bewerbungen', 'fristen',
  'dateien', 'zwischenablage', 'anmeldedaten', 'rdp', 'terminal', 'chats', 'waechter', 'besucher',
  'einstellungen'];

function istPort(wert, nullErlaubt) {
  return Number.isInteger(wert) && wert >= (nullErlaubt ? 0 : 1) && wert <= 65535;
}

function configPfad(umgebung) {
  return umgebung.TW_CONFIG ? path.resolve(umgebung.TW_CONFIG) : path.join(WURZEL, 'config.json');
}

// Eine fehlende config.json heißt: Standardwerte. Eine kaputte wird nicht still übergangen.
function liesConfig(pfad) {
  let text;
  try {
    text = fs.readFileSync(pfad, 'utf8');
  } catch (e) {
    if (e.code === 'ENOENT') return {};
    throw new Error(`${pfad} ist nicht lesbar: ${e.message}`);
  }
  let wert;
  try {
    wert = JSON.parse(text);
  } catch (e) {
    throw new Error(`${pfad} ist kein gültiges JSON: ${e.message}`);
  }
  if (!wert || typeof wert !== 'object' || Array.isArray(wert)) {
    throw new Error(`${pfad} muss ein JSON-Objekt enthalten`);
  }
  return wert;
}

function ganzzahlAusText(text, name, min, max) {
  if (!/^\d+$/.test(String(text).trim())) throw new Error(`${name} muss eine ganze Zahl sein`);
  const n = Number(String(text).trim());
  if (n < min || n > max) throw new Error(`${name} muss zwischen ${min} und ${max} liegen`);
  return n;
}

function lade(umgebung = process.env) {
  const pfad = configPfad(umgebung);
  const config = liesConfig(pfad);
  let port = STANDARD_PORT;
  if (umgebung.TW_PORT !== undefined && umgebung.TW_PORT !== '') {
    port = ganzzahlAusText(umgebung.TW_PORT, 'TW_PORT', 0, 65535); // 0 = freier Port vom System
  } else if (config.port !== undefined) {
    if (!istPort(config.port, false)) throw new Error(`"port" in ${pfad} muss eine Zahl von 1 bis 65535 sein`);
    port = config.port;
  }
  const module = {};
  for (const m of MODULE) module[m] = true;
  if (config.module && typeof config.module === 'object') {
    for (const [k, v] of Object.entries(config.module)) if (MODULE.includes(k) && typeof v === 'boolean') module[k] = v;
  }
  // Nur für Tests und Fehlersuche: Leerlaufzeit des Tresors in Sekunden statt der Minuten aus den Einstellungen.
  let tresorLeerlaufS = null;
  if (umgebung.TW_TRESOR_LEERLAUF_S) {
    tresorLeerlaufS = ganzzahlAusText(umgebung.TW_TRESOR_LEERLAUF_S, 'TW_TRESOR_LEERLAUF_S', 1, 86400 * 7);
  }
  // TLS: Zertifikat und Schlüssel (PEM-Dateien) aus der Umgebung oder config.json "tls".
  const tlsConfig = config.tls && typeof config.tls === 'object' ? config.tls : {};
  const zertifikat = umgebung.TW_TLS_ZERTIFIKAT || tlsConfig.zertifikat;
  const schluessel = umgebung.TW_TLS_SCHLUESSEL || tlsConfig.schluessel;
  const tls = typeof zertifikat === 'string' && zertifikat && typeof schluessel === 'string' && schluessel
    ? { zertifikat: path.resolve(zertifikat), schluessel: path.resolve(schluessel) } : null;
  const terminal = config.terminal && typeof config.terminal === 'object' ? config.terminal : {};
  const rdp = config.rdp && typeof config.rdp === 'object' ? config.rdp : {};
  return {
    wurzel: WURZEL,
    configPfad: pfad,
    datenOrdner: umgebung.TW_DATA ? path.resolve(umgebung.TW_DATA) : path.join(WURZEL, 'daten'),
    host: umgebung.TW_HOST || '127.0.0.1',
    port,
    // TW_MODUS nur für Tests: ein Server, der nicht als dieser PC gilt.
    modus: umgebung.TW_MODUS || (typeof config.modus === 'string' ? config.modus : 'lokal'),
    sprache: ['de', 'en', 'pl'].includes(config.sprache) ? config.sprache : 'de',
    name: typeof config.name === 'string' ? config.name : '',
    module,
    tresorLeerlaufS,
    tls,
    terminal: { befehl: Array.isArray(terminal.befehl) ? terminal.befehl : null },
    rdp,
  };
}

// Das Objekt "konfig" von GET /api/alles: Anzeigename und Seitenschalter.
function fuerClient(konfig) {
  return { name: konfig.name, module: { ...konfig.module } };
}

module.exports = { lade, fuerClient, configPfad, liesConfig, WURZEL, STANDARD_PORT, MODULE };
