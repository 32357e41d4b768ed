'use strict';
// Quelle "claude": der Log-Ordner steht in den Einstellungen unter pfade.claudeLogs.
module.exports = { schluessel: 'claude', pfad: 'claudeLogs' };
