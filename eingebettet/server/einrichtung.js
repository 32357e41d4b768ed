'use strict';
// Ersteinrichtung im Browser: Login-Passwort festlegen und das 2FA-Geheimnis einmal zeigen.
const { fehler } = require('./router');
const { pruefeObjekt } = require('./sicherheit');
const { hashePasswort, neuesGeheimnis } = require('./login');
const { jetzt } = require('./store');
const crypto = require('crypto');
const fs = require('fs');
const path = require('path');

const MIN_PASSWORT = 8;
const AUSSTELLER = 'Morva%20Quellwerk';

function otpauth(geheimnis) {
  return `otpauth://totp/${AUSSTELLER}?secret=${geheimnis}&issuer=${AUSSTELLER}&algorithm=SHA1&digits=6&period=30`;
}

// Der Schlüssel, den die Desktop-App bei der Einrichtung neben config.json legt: mit ihm beweist
// dieser Server, dass er der eingerichtete ist und kein anderes Programm auf dem Port.
function liesKennung(ordner) {
  try {
    const text = fs.readFileSync(path.join(ordner, 'kennung'), 'utf8').trim();
    return /^[0-9a-f]{64}$/.test(text) ? Buffer.from(text, 'hex') : null;
  } catch {
    return null;
  }
}

function status(a, kern) {
  const antwort = { noetig: !kern.store.daten.zugang };
  const nonce = a.query.get('nonce');
  const schluessel = nonce && /^[0-9a-f]{16,128}$/.test(nonce) ? liesKennung(path.dirname(kern.konfig.configPfad)) : null;
  if (schluessel) antwort.kennung = crypto.createHmac('sha256', schluessel).update(nonce).digest('hex');
  return antwort;
}

function registriere(router, kern) {
  router.route('GET', '/api/einrichtung/status', (a) => status(a, kern), { oeffentlich: true });

  router.route('POST', '/api/einrichtung', async (a) => {
    if (kern.store.daten.zugang) throw fehler(403, 'Die Einrichtung ist schon abgeschlossen.');
    const k = pruefeObjekt(a.koerper, { passwort: { typ: 'text', pflicht: true, max: 1024 } });
    if ([...k.passwort].length < MIN_PASSWORT) {
      throw fehler(400, `Das Passwort braucht mindestens ${MIN_PASSWORT} Zeichen.`);
    }
    const passwort = await hashePasswort(k.passwort);
    const geheimnis = neuesGeheimnis();
    kern.store.aendere((kopie) => {
      // Zwei gleichzeitige Anfragen: nur die erste richtet ein.
      if (kopie.zugang) throw fehler(403, 'Die Einrichtung ist schon abgeschlossen.');
      kopie.zugang = { passwort, totp: { geheimnis }, benutzteSchritte: [], eingerichtet: jetzt() };
    });
    return { geheimnis, otpauth: otpauth(geheimnis) };
  }, { oeffentlich: true, nurLokal: true });
}

module.exports = { registriere, otpauth, liesKennung, MIN_PASSWORT };
