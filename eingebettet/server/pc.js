'use strict';
// Die PC-Brücke: Schlüssel dafür ausstellen, ihre Verbindung halten und anzeigen. Ein lokal
// installierter Server läuft auf dem PC selbst und braucht keine.
const { fehler } = require('./router');
const { jetzt } = require('./store');

const PING_MS = 15 * 1000;

function registriere(router, kern) {
  const verbindungen = new Set(); // {name, seit, res, sitzungId}

  function stand() {
    const neueste = [...verbindungen].pop();
    return {
      verbunden: verbindungen.size > 0,
      lokal: kern.konfig.modus === 'lokal',
      name: neueste ? neueste.name : '',
      seit: neueste ? neueste.seit : null,
    };
  }

  router.route('GET', '/api/bruecke', () => stand());


  // Die Brücke hält diesen Strom offen, solange sie läuft; er trägt Kommentarzeilen als Lebenszeichen.
  router.route('GET', '/api/bruecke/verbinden', (a) => {
    if (!kern.login.istSchluessel(a.sitzung)) throw fehler(403, 'Nur mit einem Brückenschlüssel.');
    const { req, res } = a;
    res.writeHead(200, { 'Content-Type': 'text/event-stream; charset=utf-8', 'Cache-Control': 'no-store' });
    res.write(': verbunden\n\n');
    req.socket.setTimeout(0);
    const v = { name: String(a.query.get('name') || 'PC').slice(0, 100), seit: jetzt(), res, sitzungId: a.sitzung.id };
    verbindungen.add(v);
    kern.ereignisse.sende('bruecke', stand());
    const ping = setInterval(() => res.write(': ping\n\n'), PING_MS);
    const weg = () => {
      clearInterval(ping);
      if (!verbindungen.delete(v)) return;
      kern.ereignisse.sende('bruecke', stand());
    };
    res.on('close', weg);
    res.on('error', weg);
  }, { roh: true });

  // Ein widerrufener Schlüssel trennt seine Brücke sofort; ihr nächster Versuch bekommt 401.
  kern.tresor.beobachte((sitzungId, art) => {
    if (art !== 'abgemeldet') return;
    for (const v of [...verbindungen]) if (v.sitzungId === sitzungId) v.res.end();
  });
}

module.exports = { registriere };
