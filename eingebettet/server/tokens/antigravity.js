'use strict';
// Quelle "antigravity": der Log-Ordner steht in den Einstellungen unter pfade.agyLogs.
module.exports = { schluessel: 'antigravity', pfad: 'agyLogs', experimentell: true };
