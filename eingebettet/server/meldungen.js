'use strict';
// Ereignisstrom (Server-Sent Events) und Meldungen an den Benutzer.
const { fehler } = require('./router');
const { neueId, jetzt } = require('./store');

const PING_MS = 15 * 1000; // Kommentarzeilen halten Proxys und die Lesefrist des Clients (90 s) wach
const MAX_STROEME = 100;
const MAX_MELDUNGEN = 200;

// Eine Zeile je "data:"; der Client verbindet mehrere Zeilen nicht, JSON.stringify schreibt keine Zeilenumbrüche.
function ereignisText(name, daten) {
  return `event: ${name}\ndata: ${JSON.stringify(daten)}\n\n`;
}

function erzeugeEreignisse() {
  const stroeme = new Set(); // {res, sitzungId}

  const ping = setInterval(() => {
    for (const s of stroeme) s.res.write(': ping\n\n');
  }, PING_MS);
  ping.unref();

  function verbinde(anfrage) {
    if (stroeme.size >= MAX_STROEME) throw fehler(503, 'Zu viele offene Ereignisströme.');
    const { req, res } = anfrage;
    res.writeHead(200, {
      'Content-Type': 'text/event-stream; charset=utf-8',
      'Cache-Control': 'no-store',
      Connection: 'keep-alive',
      'X-Accel-Buffering': 'no',
    });
    res.write(': verbunden\n\n');
    const strom = { res, sitzungId: anfrage.sitzung.id };
    stroeme.add(strom);
    req.socket.setTimeout(0);
    const weg = () => stroeme.delete(strom);
    res.on('close', weg);
    res.on('error', weg);
  }

  // An alle Ströme; daten darf eine Funktion des Stroms sein (etwa für "extern").
  function sende(name, daten) {
    for (const s of stroeme) s.res.write(ereignisText(name, typeof daten === 'function' ? daten(s) : daten));
  }

  // Ein Abschnitt hat sich geändert. "extern" heißt: nicht über die Sitzung dieses Stroms.
  function aenderung(datei, wer, sitzungId) {
    sende('aenderung', (s) => ({ datei, extern: s.sitzungId !== sitzungId, wer }));
  }

  // Der Verlauf hat mit einem Abschnitt einen Eintrag bekommen: jeder Client lädt ihn neu, und
  // keiner meldet ihn ein zweites Mal als fremde Änderung (das tut schon die des Abschnitts).
  function verlaufGeaendert(wer) {
    sende('aenderung', { datei: 'verlauf', extern: false, wer });
  }

  // Eine widerrufene Sitzung erfährt es über ihre Ströme; danach werden sie geschlossen.
  function trenneSitzung(sitzungId) {
    for (const s of [...stroeme]) {
      if (s.sitzungId !== sitzungId) continue;
      stroeme.delete(s);
      s.res.end(ereignisText('abgemeldet', {}));
    }
  }

  function schliesseAlle() {
    clearInterval(ping);
    for (const s of stroeme) s.res.end();
    stroeme.clear();
  }

  return { verbinde, sende, aenderung, verlaufGeaendert, trenneSitzung, schliesseAlle, anzahl: () => stroeme.size };
}

function erzeugeMeldungen(kern) {
  return {
    neu(titel, text) {
      kern.store.aendere((kopie) => {
        const liste = kopie.abschnitte.meldungen.eintraege;
        liste.push({ id: neueId('m'), titel, text, zeit: jetzt() });
        if (liste.length > MAX_MELDUNGEN) liste.splice(0, liste.length - MAX_MELDUNGEN);
      });
      kern.ereignisse.aenderung('meldungen', 'system', null);
    },
  };
}

function registriere(router, kern) {
  router.route('GET', '/api/events', (a) => kern.ereignisse.verbinde(a), { roh: true });
}

module.exports = { registriere, erzeugeEreignisse, erzeugeMeldungen, ereignisText, PING_MS };
