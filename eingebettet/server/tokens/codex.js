'use strict';
// Quelle "codex": der Log-Ordner steht in den Einstellungen unter pfade.codexLogs.
module.exports = { schluessel: 'codex', pfad: 'codexLogs' };
