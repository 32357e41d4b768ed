'use strict';
// Der Tresor: eine zweite Sperre vor Terminal, Remote-Desktop, Anmeldedaten und Co.
// Sie gilt je Sitzung und nur im Speicher, so ist nach einem Neustart alles wieder gesperrt.

function erzeugeTresor(kern) {
  const offen = new Map(); // sitzungId -> {dauerhaft, zuletzt}
  const beobachter = new Set(); // fn(sitzungId, 'gesperrt' | 'abgemeldet')

  function melde(sitzungId, art) {
    for (const fn of beobachter) fn(sitzungId, art);
  }

  function einstellungen() {
    const t = kern.store.daten.abschnitte.einstellungen.tresor || {};
    return {
      leerlaufMin: Number.isInteger(t.leerlaufMin) && t.leerlaufMin > 0 ? t.leerlaufMin : 15,
      dauerhaftErlaubt: t.dauerhaftErlaubt !== false,
    };
  }

  function leerlaufMs() {
    if (kern.konfig.tresorLeerlaufS) return kern.konfig.tresorLeerlaufS * 1000;
    return einstellungen().leerlaufMin * 60 * 1000;
  }

  function leerlaufMin() {
    if (kern.konfig.tresorLeerlaufS) return Math.ceil(kern.konfig.tresorLeerlaufS / 60);
    return einstellungen().leerlaufMin;
  }

  // Offen heißt: entsperrt und nicht länger als die Leerlaufzeit unbenutzt (außer dauerhaft).
  function istOffen(sitzungId, t = Date.now()) {
    const z = offen.get(sitzungId);
    if (!z) return false;
    if (!z.dauerhaft && t - z.zuletzt > leerlaufMs()) {
      offen.delete(sitzungId);
      return false;
    }
    return true;
  }

  return {
    status(sitzung) {
      const entsperrt = istOffen(sitzung.id);
      const antwort = {
        verfuegbar: true,
        entsperrt,
        dauerhaft: entsperrt && offen.get(sitzung.id).dauerhaft,
        leerlaufMin: leerlaufMin(),
      };
      // Ohne 2FA eingerichtet: Entsperren nimmt dann einen leeren Code, und der Client fragt keinen ab.
      const zugang = kern.store.daten.zugang;
      if (zugang && !zugang.totp) antwort.zweiFaktor = false;
      return antwort;
    },
    entsperre(sitzung, dauerhaft) {
      const d = dauerhaft === true && einstellungen().dauerhaftErlaubt;
      offen.set(sitzung.id, { dauerhaft: d, zuletzt: Date.now() });
      return d;
    },
    sperre(sitzung) {
      offen.delete(sitzung.id);
      melde(sitzung.id, 'gesperrt');
    },
    // Für geschützte Anfragen: prüft und zählt die Anfrage als Nutzung.
    pruefe(sitzung) {
      if (!istOffen(sitzung.id)) return false;
      offen.get(sitzung.id).zuletzt = Date.now();
      return true;
    },
    vergiss(sitzungId) {
      offen.delete(sitzungId);
      melde(sitzungId, 'abgemeldet');
    },
    leerlaufMs,
    leerlaufMin,
    // Wer an der Entsperrung hängt (Terminal, Remote-Desktop), hört hier von Sperren und Abmelden.
    beobachte(fn) {
      beobachter.add(fn);
      return () => beobachter.delete(fn);
    },
  };
}

module.exports = { erzeugeTresor };
