'use strict';
// Gespeicherte Anmeldedaten. Dieser Server hält noch keine; die Liste liegt schon hinter dem Tresor.

function registriere(router) {
  router.route('GET', '/api/anmeldedaten', () => ({ eintraege: [] }), { tresor: true });
}

module.exports = { registriere };
