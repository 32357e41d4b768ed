'use strict';
// Der Wächter: prüft jede Anfrage auf Angriffsmuster (Pfad-Traversal, Injektionen) und sammelt
// zusammen mit gesperrten Adressen und falschen Anmeldungen Funde je Art und Adresse, nur im Speicher.
const { jetzt } = require('./store');

const MAX_FUNDE = 500;
const MAX_DETAIL = 200;

const ARTEN = {
  traversal: 'Pfad-Traversal',
  sqli: 'SQL-Injection',
  xss: 'Skript-Einschleusung',
  befehl: 'Befehls-Einschleusung',
  sperre: 'Gesperrte Adresse',
  login: 'Falsche Anmeldung',
};

// Geprüft wird die rohe, einmal dekodierte Adresse: der URL-Parser löst ".." sonst vorher auf.
const MUSTER = [
  ['traversal', /(^|[/\\=])\.\.([/\\]|$)|%2e%2e|%252e/i],
  ['sqli', /\bunion\b[\s\S]*\bselect\b|'\s*or\s+'?\d+'?\s*=\s*'?\d|;\s*drop\s+table|\bsleep\s*\(\s*\d/i],
  ['xss', /<\s*script|javascript:|onerror\s*=/i],
  ['befehl', /;\s*(cat|wget|curl|sh|bash|rm)\b|\$\([^)]*\)|`[^`]*`|\|\s*(sh|bash)\b/i],
];

function dekodiert(text) {
  try {
    return decodeURIComponent(text);
  } catch (e) {
    return text;
  }
}

function erzeugeWaechter() {
  const funde = new Map(); // "art|ip" -> Fund

  function melde(art, ip, detail) {
    const schluessel = `${art}|${ip}`;
    const t = jetzt();
    const fund = funde.get(schluessel);
    if (fund) {
      fund.zuletzt = t;
      fund.n += 1;
      fund.detail = String(detail).slice(0, MAX_DETAIL);
      return;
    }
    if (funde.size >= MAX_FUNDE) funde.delete(funde.keys().next().value);
    funde.set(schluessel, { art, ip, zeit: t, zuletzt: t, n: 1, detail: String(detail).slice(0, MAX_DETAIL) });
  }

  // Eine Anfrage; gibt die gefundene Art zurück oder null.
  function pruefe(req) {
    const roh = String(req.url || '');
    const text = `${roh}\n${dekodiert(roh)}`;
    for (const [art, muster] of MUSTER) {
      if (muster.test(text)) {
        melde(art, req.socket.remoteAddress || '?', `${req.method} ${roh}`);
        return art;
      }
    }
    return null;
  }

  function liste() {
    const eintraege = [...funde.values()].sort((a, b) => (a.zuletzt < b.zuletzt ? 1 : a.zuletzt > b.zuletzt ? -1 : 0));
    return { portscan: false, eintraege, arten: ARTEN };
  }

  return { melde, pruefe, liste, leere: () => funde.clear() };
}

function registriere(router, kern) {
  router.route('GET', '/api/waechter', () => kern.waechter.liste());
  router.route('POST', '/api/waechter/reset', () => {
    kern.waechter.leere();
    return { ok: true };
  });
}

module.exports = { registriere, erzeugeWaechter, ARTEN };
