'use strict';
// Auskunft über die PC-Brücke. Ein lokal installierter Server läuft auf dem PC selbst und braucht keine.

function registriere(router, kern) {
  router.route('GET', '/api/bruecke', () => ({
    verbunden: false,
    lokal: kern.konfig.modus === 'lokal',
    name: '',
    seit: null,
  }));
}

module.exports = { registriere };
