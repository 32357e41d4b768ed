'use strict';
// Start des eingebauten Servers: Einstellungen laden, Datenspeicher öffnen, Routen anmelden, lauschen.
const fs = require('fs');
const http = require('http');
const https = require('https');
const konfig = require('./konfig');
const store = require('./store');
const router = require('./router');
const { erzeugeEreignisse, erzeugeMeldungen } = require('./meldungen');
const { erzeugeTresor } = require('./tresor');
const { erzeugeWaechter } = require('./waechter');

const MODULE = [
  require('./login'),
  require('./einrichtung'),
  require('./entsperren'),
  require('./aktionen'),
  require('./meldungen'),
  require('./anmeldedaten'),
  require('./pc'),
  require('./tokens'),
  require('./statistik'),
  require('./besucher'),
  require('./laeufe'),
  require('./chats'),
  require('./dateien'),
  require('./teilen'),
  require('./pc-funktionen'),
  require('./terminal'),
  require('./terminal-befehle'),
  require('./app-update'),
  require('./waechter'),
  require('./sicherung'),
  require('./sicherheit'),
  require('./rdp'),
];

function starte(umgebung = process.env) {
  const k = konfig.lade(umgebung);
  // TW_STORE_GANZ_BIS=0 (für Tests) schreibt jede Änderung ins Journal; ohne Variable gilt die Grenze des Stores.
  const ganzBis = umgebung.TW_STORE_GANZ_BIS ? Number(umgebung.TW_STORE_GANZ_BIS) : undefined;
  const kern = { konfig: k, store: store.oeffne(k.datenOrdner, { sprache: k.sprache, ganzBis }) };
  kern.ereignisse = erzeugeEreignisse();
  kern.meldungen = erzeugeMeldungen(kern);
  kern.tresor = erzeugeTresor(kern);
  kern.waechter = erzeugeWaechter();
  const r = router.erzeuge();
  for (const m of MODULE) m.registriere(r, kern);

  const bediene = (req, res) => r.bediene(req, res, kern);
  const server = k.tls
    ? https.createServer({ cert: fs.readFileSync(k.tls.zertifikat), key: fs.readFileSync(k.tls.schluessel) }, bediene)
    : http.createServer(bediene);
  server.on('upgrade', (req, socket, kopf) => r.bedieneUpgrade(req, socket, kopf));
  server.headersTimeout = 20000;
  server.requestTimeout = 60000;
  server.on('clientError', (e, socket) => {
    if (socket.writable) socket.end('HTTP/1.1 400 Bad Request\r\nConnection: close\r\n\r\n');
    else socket.destroy();
  });
  return { server, kern };
}

function main() {
  let laufend;
  try {
    laufend = starte();
  } catch (e) {
    console.error(`Der Server startet nicht: ${e.message}`);
    process.exit(1);
  }
  const { server, kern } = laufend;
  server.on('error', (e) => {
    const grund = e.code === 'EADDRINUSE' ? `Port ${kern.konfig.port} ist schon belegt.` : e.message;
    console.error(`Der Server startet nicht: ${grund}`);
    process.exit(1);
  });
  server.listen(kern.konfig.port, kern.konfig.host, () => {
    const host = ['127.0.0.1', '0.0.0.0', '::', 'localhost'].includes(kern.konfig.host) ? '127.0.0.1' : kern.konfig.host;
    console.log(`Server läuft auf ${kern.konfig.tls ? 'https' : 'http'}://${host}:${server.address().port}`);
  });
  const ende = () => {
    kern.store.schliesse();
    kern.ereignisse.schliesseAlle();
    if (kern.terminals) kern.terminals.schliesseAlle();
    if (kern.rdp) kern.rdp.schliesseAlle();
    server.close(() => process.exit(0));
    setTimeout(() => process.exit(0), 2000).unref();
  };
  process.on('SIGTERM', ende);
  process.on('SIGINT', ende);
}

if (require.main === module) main();

module.exports = { starte };
