'use strict';
// zip für die Tests der Sicherungen, unabhängig vom Server: bauen (auch feindselige Archive, mit
// falschen Größen, Links und fremden Pfaden) und lesen (nur, was in einem Archiv steckt).
const zlib = require('zlib');

// eintraege: [{ name, inhalt (Buffer oder Text), methode (8 oder 0), usize (angegebene Größe statt
// der echten), extern (Attribute), gepackt (fertige Daten statt inhalt) }]
function baue(eintraege) {
  const lokal = [];
  const zentral = [];
  let stelle = 0;
  for (const e of eintraege) {
    const inhalt = Buffer.isBuffer(e.inhalt) ? e.inhalt : Buffer.from(e.inhalt ?? '', 'utf8');
    const methode = e.methode ?? 8;
    const daten = e.gepackt ?? (methode === 8 ? zlib.deflateRawSync(inhalt) : inhalt);
    const name = Buffer.from(e.name, 'utf8');
    const k = Buffer.alloc(30);
    k.writeUInt32LE(0x04034b50, 0);
    k.writeUInt16LE(20, 4);
    k.writeUInt16LE(0x0800 | (e.flags ?? 0), 6);
    k.writeUInt16LE(methode, 8);
    k.writeUInt32LE(e.crc ?? zlib.crc32(inhalt), 14);
    k.writeUInt32LE(daten.length, 18);
    k.writeUInt32LE(e.usize ?? inhalt.length, 22);
    k.writeUInt16LE(name.length, 26);
    const z = Buffer.alloc(46);
    z.writeUInt32LE(0x02014b50, 0);
    z.writeUInt16LE(e.extern === undefined ? 20 : (3 << 8) | 20, 4);
    z.writeUInt16LE(20, 6);
    k.copy(z, 8, 6, 30);
    z.writeUInt32LE((e.extern ?? 0) >>> 0, 38);
    z.writeUInt32LE(stelle, 42);
    lokal.push(k, name, daten);
    zentral.push(z, name);
    stelle += 30 + name.length + daten.length;
  }
  const verzeichnis = Buffer.concat(zentral);
  const ende = Buffer.alloc(22);
  ende.writeUInt32LE(0x06054b50, 0);
  ende.writeUInt16LE(eintraege.length, 8);
  ende.writeUInt16LE(eintraege.length, 10);
  ende.writeUInt32LE(verzeichnis.length, 12);
  ende.writeUInt32LE(stelle, 16);
  return Buffer.concat([...lokal, verzeichnis, ende]);
}

// Die Einträge eines Archivs (ohne zip64) nach dem Inhaltsverzeichnis: Name -> Inhalt.
function lies(zip) {
  let ende = zip.length - 22;
  while (ende >= 0 && zip.readUInt32LE(ende) !== 0x06054b50) ende--;
  const anzahl = zip.readUInt16LE(ende + 10);
  let i = zip.readUInt32LE(ende + 16);
  const aus = new Map();
  for (let n = 0; n < anzahl; n++) {
    const methode = zip.readUInt16LE(i + 10);
    const csize = zip.readUInt32LE(i + 20);
    const nl = zip.readUInt16LE(i + 28);
    const name = zip.subarray(i + 46, i + 46 + nl).toString('utf8');
    const stelle = zip.readUInt32LE(i + 42);
    const start = stelle + 30 + zip.readUInt16LE(stelle + 26) + zip.readUInt16LE(stelle + 28);
    const roh = zip.subarray(start, start + csize);
    aus.set(name, methode === 8 ? zlib.inflateRawSync(roh) : Buffer.from(roh));
    i += 46 + nl + zip.readUInt16LE(i + 30) + zip.readUInt16LE(i + 32);
  }
  return aus;
}

// daten.json, das beim Auspacken `groesse` Bytes Leerzeichen wird, gepackt, ohne sie je ganz im
// Speicher zu halten.
function bombe(groesse) {
  return new Promise((fertig, fehler) => {
    const d = zlib.createDeflateRaw({ level: 9 });
    const teile = [];
    d.on('data', (t) => teile.push(t));
    d.on('end', () => fertig(Buffer.concat(teile)));
    d.on('error', fehler);
    const mb = Buffer.alloc(1 << 20, ' ');
    let rest = groesse;
    const weiter = () => {
      while (rest > 0) {
        const n = Math.min(rest, mb.length);
        rest -= n;
        if (!d.write(mb.subarray(0, n))) return d.once('drain', weiter);
      }
      return d.end();
    };
    weiter();
  });
}

module.exports = { baue, lies, bombe };
