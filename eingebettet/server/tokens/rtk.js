'use strict';
// Quelle "rtk": der Log-Ordner steht in den Einstellungen unter pfade.rtkLogs.
module.exports = { schluessel: 'rtk', pfad: 'rtkLogs' };
