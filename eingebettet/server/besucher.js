'use strict';
// Besucher der eigenen Seiten: Aufrufe der öffentlichen Seiten dieses Servers und Zeilen, die
// andere (oder Tests) in "besucher.jsonl" im Datenordner schreiben, gezählt wie die Seite
// "Besucher" sie zeigt. Orte kommen aus einer kleinen Tabelle von Testadressen, nicht aus einer
// Geo-Datenbank. Älteres als 30 Tage wird nicht mehr gezählt.
const fs = require('fs');
const path = require('path');
const { heute, jsonZeilen } = require('./store');

const TAG_MS = 24 * 3600 * 1000;
const JETZT_MS = 5 * 60 * 1000;
const MAX_BESUCHER = 200;

// Adressen der Dokumentationsbereiche (RFC 5737) mit festen Orten.
const ORTE = {
  '203.0.113.10': { ort: 'Berlin', region: 'Berlin', land: 'DE', lat: 52.52, lon: 13.405, anbieter: 'Deutsche Telekom' },
  '203.0.113.20': { ort: 'München', region: 'Bayern', land: 'DE', lat: 48.137, lon: 11.575, anbieter: 'Vodafone' },
  '203.0.113.30': { ort: 'Hamburg', region: 'Hamburg', land: 'DE', lat: 53.551, lon: 9.993, anbieter: 'Telefónica' },
  '203.0.113.40': { ort: 'Wien', region: 'Wien', land: 'AT', lat: 48.208, lon: 16.373, anbieter: 'A1 Telekom' },
  '198.51.100.10': { ort: 'Warschau', region: 'Masowien', land: 'PL', lat: 52.23, lon: 21.012, anbieter: 'Orange Polska' },
  '198.51.100.20': { ort: 'New York', region: 'New York', land: 'US', lat: 40.713, lon: -74.006, anbieter: 'Verizon' },
  '198.51.100.30': { ort: 'Tokio', region: 'Tokio', land: 'JP', lat: 35.68, lon: 139.69, anbieter: 'NTT' },
  '192.0.2.10': { ort: 'Paris', region: 'Île-de-France', land: 'FR', lat: 48.857, lon: 2.352, anbieter: 'Free' },
  '192.0.2.20': { ort: 'London', region: 'England', land: 'GB', lat: 51.507, lon: -0.128, anbieter: 'BT' },
  '192.0.2.30': { ort: 'São Paulo', region: 'São Paulo', land: 'BR', lat: -23.55, lon: -46.633, anbieter: 'Vivo' },
};

function logDatei(kern) {
  return path.join(kern.konfig.datenOrdner, 'besucher.jsonl');
}

function text(w) {
  return typeof w === 'string' ? w : '';
}

function geraet(agent) {
  const bot = /bot|crawl|spider|slurp|curl|wget|python-requests/i.test(agent);
  const mobil = /Mobile|Android|iPhone|iPad/.test(agent);
  let system = '';
  let systemVersion = '';
  let m;
  if ((m = agent.match(/Windows NT ([\d.]+)/))) { system = 'Windows'; systemVersion = m[1] === '10.0' ? '10/11' : m[1]; }
  else if ((m = agent.match(/Android ([\d.]+)/))) { system = 'Android'; systemVersion = m[1]; }
  else if ((m = agent.match(/iPhone OS ([\d_]+)/))) { system = 'iOS'; systemVersion = m[1].replace(/_/g, '.'); }
  else if ((m = agent.match(/Mac OS X ([\d_]+)/))) { system = 'macOS'; systemVersion = m[1].replace(/_/g, '.'); }
  else if (/Linux/.test(agent)) system = 'Linux';
  let browser = '';
  let version = '';
  for (const [name, muster] of [['Edge', /Edg\/([\d]+)/], ['Firefox', /Firefox\/([\d]+)/], ['Chrome', /Chrome\/([\d]+)/], ['Safari', /Version\/([\d]+).*Safari/]]) {
    if ((m = agent.match(muster))) { browser = name; version = m[1]; break; }
  }
  return { bot, geraet: bot ? 'Bot' : mobil ? 'Handy' : 'Desktop', system, systemVersion, browser, version };
}

function liesZeilen(kern, seitdem) {
  let inhalt = '';
  try {
    inhalt = fs.readFileSync(logDatei(kern), 'utf8');
  } catch (e) {
    return [];
  }
  const zeilen = [];
  for (const z of jsonZeilen(inhalt)) {
    const ms = Date.parse(z.zeit);
    if (!Number.isFinite(ms) || ms < seitdem) continue;
    zeilen.push({ ...z, ms });
  }
  return zeilen.sort((a, b) => a.ms - b.ms);
}

function rangliste(zaehler) {
  return [...zaehler].filter(([name]) => name !== '').sort((a, b) => b[1] - a[1] || (a[0] < b[0] ? -1 : 1))
    .slice(0, 10).map(([name, n]) => ({ name, n }));
}

function auswerten(kern, seite, mitBots, nun = Date.now()) {
  const alle = liesZeilen(kern, nun - 30 * TAG_MS);
  const seiten = [...new Set(alle.map((z) => text(z.seite)).filter((s) => s))].sort();
  const gruppen = new Map();
  for (const z of alle) {
    if (seite && text(z.seite) !== seite) continue;
    const schluessel = `${text(z.ip)}|${text(z.agent)}`;
    let g = gruppen.get(schluessel);
    if (!g) {
      const ort = ORTE[text(z.ip)] || { land: 'ZZ' };
      g = { ip: text(z.ip), agent: text(z.agent), ...geraet(text(z.agent)), ...ort, sprachen: text(z.sprachen),
        von: text(z.von), protokoll: text(z.protokoll), signale: text(z.signale), erste: z.zeit, ersteMs: z.ms, weg: [] };
      gruppen.set(schluessel, g);
    }
    g.zeit = z.zeit;
    g.letzteMs = z.ms;
    g.weg.push({ zeit: z.zeit, seite: text(z.seite), pfad: text(z.pfad) });
  }
  const gezaehlt = [...gruppen.values()].filter((g) => mitBots || !g.bot);
  const tagHeute = heute(new Date(nun));
  const spanne = (ab) => {
    const wer = gezaehlt.filter((g) => g.weg.some((w) => ab(Date.parse(w.zeit))));
    return { personen: wer.length, aufrufe: wer.reduce((n, g) => n + g.weg.filter((w) => ab(Date.parse(w.zeit))).length, 0) };
  };
  const punkte = new Map();
  const top = { land: new Map(), ort: new Map(), pfad: new Map(), von: new Map(), anbieter: new Map(), geraet: new Map(),
    system: new Map(), browser: new Map(), sprache: new Map() };
  const zaehle = (m, k, n = 1) => m.set(k || '', (m.get(k || '') || 0) + n);
  for (const g of gezaehlt) {
    g.jetzt = nun - g.letzteMs <= JETZT_MS;
    g.aufrufe = g.weg.length;
    if (typeof g.lat === 'number') {
      const k = `${g.lat},${g.lon}`;
      const p = punkte.get(k) || { lat: g.lat, lon: g.lon, ort: g.ort, land: g.land, personen: 0, jetzt: 0 };
      p.personen += 1;
      if (g.jetzt) p.jetzt += 1;
      punkte.set(k, p);
    }
    zaehle(top.land, g.land);
    zaehle(top.ort, g.ort);
    for (const w of g.weg) zaehle(top.pfad, w.pfad);
    zaehle(top.von, g.von);
    zaehle(top.anbieter, g.anbieter);
    zaehle(top.geraet, g.geraet);
    zaehle(top.system, g.system);
    zaehle(top.browser, g.browser);
    zaehle(top.sprache, g.sprachen.split(/[,;]/)[0].trim());
  }
  const besucher = gezaehlt.sort((a, b) => b.letzteMs - a.letzteMs).slice(0, MAX_BESUCHER)
    .map(({ ersteMs, letzteMs, ...g }) => g);
  return {
    seiten,
    jetzt: gezaehlt.filter((g) => g.jetzt).length,
    heute: spanne((ms) => heute(new Date(ms)) === tagHeute),
    woche: spanne((ms) => nun - ms < 7 * TAG_MS),
    monat: spanne(() => true),
    punkte: [...punkte.values()],
    besucher,
    top: Object.fromEntries(Object.entries(top).map(([k, m]) => [k, rangliste(m)])),
  };
}

// Ein Aufruf einer öffentlichen Seite dieses Servers (nur HTML-Seiten, nicht ihre Bausteine).
function erfasse(kern, req, urlPfad) {
  if (urlPfad !== '/' && !urlPfad.endsWith('.html')) return;
  const zeile = {
    zeit: new Date().toISOString(), ip: req.socket.remoteAddress || '', agent: text(req.headers['user-agent']),
    seite: text(req.headers.host), pfad: urlPfad, von: text(req.headers.referer),
    sprachen: text(req.headers['accept-language']), protokoll: `HTTP/${req.httpVersion}`,
    signale: req.headers.dnt === '1' ? 'DNT' : text(req.headers['sec-gpc']) === '1' ? 'GPC' : '',
  };
  fs.appendFile(logDatei(kern), `${JSON.stringify(zeile)}\n`, () => {});
}

function registriere(router, kern) {
  kern.besucher = { erfasse: (req, urlPfad) => erfasse(kern, req, urlPfad) };
  router.route('GET', '/api/besucher', (a) => auswerten(kern, a.query.get('seite') || '', a.query.get('bots') === '1'));
}

module.exports = { registriere, auswerten, ORTE };
