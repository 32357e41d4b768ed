'use strict';
// Ersteinrichtung im Browser: Login-Passwort festlegen und das 2FA-Geheimnis einmal zeigen.
const { fehler } = require('./router');
const { pruefeObjekt } = require('./sicherheit');
const { hashePasswort, neuesGeheimnis, ohne2faErlaubt } = require('./login');
const { jetzt } = require('./store');

const MIN_PASSWORT = 8;
const AUSSTELLER = 'Morva%20Quellwerk';

function otpauth(geheimnis) {
  return `otpauth://totp/${AUSSTELLER}?secret=${geheimnis}&issuer=${AUSSTELLER}&algorithm=SHA1&digits=6&period=30`;
}

function registriere(router, kern) {
  router.route('GET', '/api/einrichtung/status', () => ({
    noetig: !kern.store.daten.zugang, zweiFaktorWaehlbar: ohne2faErlaubt(kern.konfig),
  }), { oeffentlich: true });

  router.route('POST', '/api/einrichtung', async (a) => {
    if (kern.store.daten.zugang) throw fehler(403, 'Die Einrichtung ist schon abgeschlossen.');
    const k = pruefeObjekt(a.koerper, { passwort: { typ: 'text', pflicht: true, max: 1024 }, zweiFaktor: { typ: 'bool' } });
    const mit2fa = k.zweiFaktor !== false;
    if (!mit2fa && !ohne2faErlaubt(kern.konfig)) {
      throw fehler(400, 'Ohne 2FA geht es nur im lokalen Modus, wenn der Server nur auf diesem PC lauscht.');
    }
    if ([...k.passwort].length < MIN_PASSWORT) {
      throw fehler(400, `Das Passwort braucht mindestens ${MIN_PASSWORT} Zeichen.`);
    }
    const passwort = await hashePasswort(k.passwort);
    const geheimnis = mit2fa ? neuesGeheimnis() : null;
    kern.store.aendere((kopie) => {
      // Zwei gleichzeitige Anfragen: nur die erste richtet ein.
      if (kopie.zugang) throw fehler(403, 'Die Einrichtung ist schon abgeschlossen.');
      kopie.zugang = { passwort, totp: mit2fa ? { geheimnis } : null, benutzteSchritte: [], eingerichtet: jetzt() };
    });
    return mit2fa ? { geheimnis, otpauth: otpauth(geheimnis) } : { zweiFaktor: false };
  }, { oeffentlich: true, nurLokal: true });
}

module.exports = { registriere, otpauth, MIN_PASSWORT };
