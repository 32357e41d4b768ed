'use strict';
// Eine fast volle Platte für Servertests, wo sich kein kleines Dateisystem einhängen lässt: mit
// "node --require" vor den Server geladen. Die Datei in QW_TEST_PLATZ nennt, wie viele Bytes noch
// frei sind (leer: unbegrenzt); ein neuer Inhalt gilt ab da. Wer mehr schreiben will, bekommt erst
// ein kurzes Schreiben ohne Fehler und danach ENOSPC, wie von einer echten Platte.
const fs = require('fs');

const steuerung = process.env.QW_TEST_PLATZ;
const schreibe = fs.writeSync;
let gelesen = null;
let frei = Infinity;

fs.writeSync = function writeSync(fd, daten, ...rest) {
  const text = fs.readFileSync(steuerung, 'utf8').trim();
  if (text !== gelesen) {
    gelesen = text;
    frei = text === '' ? Infinity : Number(text);
  }
  if (frei === Infinity) return schreibe(fd, daten, ...rest);
  let bytes;
  let position;
  if (typeof daten === 'string') {
    bytes = Buffer.from(daten, typeof rest[1] === 'string' ? rest[1] : 'utf8');
    position = rest[0];
  } else {
    const ab = rest[0] ?? 0;
    bytes = Buffer.from(daten.buffer, daten.byteOffset + ab, rest[1] ?? daten.byteLength - ab);
    position = rest[2];
  }
  if (bytes.length > 0 && frei <= 0) throw Object.assign(new Error('ENOSPC: no space left on device, write'), { code: 'ENOSPC', errno: -28, syscall: 'write' });
  const n = schreibe(fd, bytes, 0, Math.min(bytes.length, frei), position);
  frei -= n;
  return n;
};
