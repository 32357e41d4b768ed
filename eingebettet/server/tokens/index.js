'use strict';
// Token-Verbrauch der KI-Werkzeuge. Dieser Server liest noch keine Logs: keine Zeilen, keine Quellen.

function registriere(router) {
  router.route('GET', '/api/tokens', () => ({ zeilen: [], quellen: {} }));
}

module.exports = { registriere };
