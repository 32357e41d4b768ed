'use strict';
// Endpunkte des Tresors: Status, Entsperren mit Passwort und frischem 2FA-Code, Sperren.
const { pruefeObjekt } = require('./sicherheit');

function registriere(router, kern) {
  router.route('GET', '/api/entsperren/status', (a) => kern.tresor.status(a.sitzung));

  // Ein falsches Passwort gibt hier 403, nicht 401: die Anmeldung selbst bleibt gültig. Wie das
  // Anmelden ändert es nichts, was eine Sicherung enthält.
  router.route('POST', '/api/entsperren', async (a) => {
    const k = pruefeObjekt(a.koerper, {
      passwort: { typ: 'text', pflicht: true, max: 1024 },
      code: { typ: 'text', pflicht: true, max: 16 },
      dauerhaft: { typ: 'bool' },
    });
    await kern.login.pruefeZugang(a.adresse, k.passwort, k.code, 403);
    const dauerhaft = await kern.tresor.entsperre(a.sitzung, k.dauerhaft, k.passwort);
    return { entsperrt: true, dauerhaft };
  }, { ohneSperre: true });

  // Sperren geht immer, auch während eine Sicherung zurückgespielt wird.
  router.route('POST', '/api/sperren', (a) => {
    kern.tresor.sperre(a.sitzung);
    return { entsperrt: false, dauerhaft: false };
  }, { ohneSperre: true });
}

module.exports = { registriere };
