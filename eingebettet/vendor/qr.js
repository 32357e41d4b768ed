/* QR-Code-Erzeuger für die Einrichtungsseite: Byte-Modus, Fehlerkorrektur M,
   Versionen 1 bis 40, Ausgabe als Modul-Matrix oder als SVG.
   Läuft als klassisches Skript im Browser (globalThis.QR) und als Node-Modul. */
(function (global) {
  'use strict';

  // Fehlerkorrektur-Codewörter je Block und Zahl der Blöcke für Stufe M, Index = Version.
  const EC_JE_BLOCK = [-1, 10, 16, 26, 18, 24, 16, 18, 22, 22, 26, 30, 22, 22, 24, 24, 28, 28, 26, 26,
    26, 26, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28];
  const EC_BLOECKE = [-1, 1, 1, 1, 2, 2, 4, 4, 4, 5, 5, 5, 8, 9, 9, 10, 10, 11, 13, 14, 16, 17, 17,
    18, 20, 21, 23, 25, 26, 28, 29, 31, 33, 35, 37, 38, 40, 43, 45, 47, 49];
  const STUFE_M = 0; // Formatbits der Stufe M (L=1, M=0, Q=3, H=2)

  function rohmodule(v) {
    let n = (16 * v + 128) * v + 64;
    if (v >= 2) {
      const ausr = Math.floor(v / 7) + 2;
      n -= (25 * ausr - 10) * ausr - 55;
      if (v >= 7) n -= 36;
    }
    return n;
  }

  function datenwoerter(v) {
    return Math.floor(rohmodule(v) / 8) - EC_JE_BLOCK[v] * EC_BLOECKE[v];
  }

  function zaehlbits(v) {
    return v <= 9 ? 8 : 16;
  }

  // Galois-Feld GF(256) mit dem Polynom x^8 + x^4 + x^3 + x^2 + 1.
  function gfMal(a, b) {
    let z = 0;
    for (let i = 7; i >= 0; i--) {
      z = (z << 1) ^ ((z >>> 7) * 0x11d);
      z ^= ((b >>> i) & 1) * a;
    }
    return z & 0xff;
  }

  function rsGenerator(grad) {
    const g = new Array(grad).fill(0);
    g[grad - 1] = 1;
    let wurzel = 1;
    for (let i = 0; i < grad; i++) {
      for (let j = 0; j < g.length; j++) {
        g[j] = gfMal(g[j], wurzel);
        if (j + 1 < g.length) g[j] ^= g[j + 1];
      }
      wurzel = gfMal(wurzel, 0x02);
    }
    return g;
  }

  function rsRest(daten, generator) {
    const rest = new Array(generator.length).fill(0);
    for (const b of daten) {
      const faktor = b ^ rest.shift();
      rest.push(0);
      generator.forEach((koeff, i) => { rest[i] ^= gfMal(koeff, faktor); });
    }
    return rest;
  }

  function baueDatenwoerter(bytes, v) {
    const bits = [];
    const schreibe = (wert, laenge) => {
      for (let i = laenge - 1; i >= 0; i--) bits.push((wert >>> i) & 1);
    };
    schreibe(0x4, 4);
    schreibe(bytes.length, zaehlbits(v));
    for (const b of bytes) schreibe(b, 8);
    const kapazitaet = datenwoerter(v) * 8;
    schreibe(0, Math.min(4, kapazitaet - bits.length));
    schreibe(0, (8 - bits.length % 8) % 8);
    for (let fuell = 0xec; bits.length < kapazitaet; fuell ^= 0xec ^ 0x11) schreibe(fuell, 8);
    const woerter = [];
    for (let i = 0; i < bits.length; i += 8) {
      let w = 0;
      for (let j = 0; j < 8; j++) w = (w << 1) | bits[i + j];
      woerter.push(w);
    }
    return woerter;
  }

  // Teilt in Blöcke, hängt die Reed-Solomon-Reste an und verschränkt alles.
  function mitFehlerkorrektur(daten, v) {
    const anzahl = EC_BLOECKE[v];
    const ecLaenge = EC_JE_BLOCK[v];
    const roh = Math.floor(rohmodule(v) / 8);
    const kurze = anzahl - roh % anzahl;
    const kurzLaenge = Math.floor(roh / anzahl);
    const generator = rsGenerator(ecLaenge);
    const bloecke = [];
    for (let i = 0, k = 0; i < anzahl; i++) {
      const laenge = kurzLaenge - ecLaenge + (i < kurze ? 0 : 1);
      const teil = daten.slice(k, k + laenge);
      k += laenge;
      const ec = rsRest(teil, generator);
      if (i < kurze) teil.push(0); // Platzhalter, damit alle Blöcke gleich lang sind
      bloecke.push(teil.concat(ec));
    }
    const ergebnis = [];
    for (let i = 0; i < bloecke[0].length; i++) {
      bloecke.forEach((b, j) => {
        if (i !== kurzLaenge - ecLaenge || j >= kurze) ergebnis.push(b[i]);
      });
    }
    return ergebnis;
  }

  function ausrichtungsstellen(v) {
    if (v === 1) return [];
    const anzahl = Math.floor(v / 7) + 2;
    const schritt = Math.floor((v * 8 + anzahl * 3 + 5) / (anzahl * 4 - 4)) * 2;
    const stellen = [6];
    for (let pos = v * 4 + 10; stellen.length < anzahl; pos -= schritt) stellen.splice(1, 0, pos);
    return stellen;
  }

  function neueMatrix(v) {
    const groesse = v * 4 + 17;
    const module = [];
    const funktion = [];
    for (let y = 0; y < groesse; y++) {
      module.push(new Array(groesse).fill(false));
      funktion.push(new Array(groesse).fill(false));
    }
    return { v, groesse, module, funktion };
  }

  function setzeFunktion(m, x, y, dunkel) {
    m.module[y][x] = dunkel;
    m.funktion[y][x] = true;
  }

  function zeichneFormat(m, maske) {
    const daten = (STUFE_M << 3) | maske;
    let rest = daten;
    for (let i = 0; i < 10; i++) rest = (rest << 1) ^ ((rest >>> 9) * 0x537);
    const bits = ((daten << 10) | rest) ^ 0x5412;
    const bit = (i) => ((bits >>> i) & 1) !== 0;
    const n = m.groesse;
    for (let i = 0; i <= 5; i++) setzeFunktion(m, 8, i, bit(i));
    setzeFunktion(m, 8, 7, bit(6));
    setzeFunktion(m, 8, 8, bit(7));
    setzeFunktion(m, 7, 8, bit(8));
    for (let i = 9; i < 15; i++) setzeFunktion(m, 14 - i, 8, bit(i));
    for (let i = 0; i < 8; i++) setzeFunktion(m, n - 1 - i, 8, bit(i));
    for (let i = 8; i < 15; i++) setzeFunktion(m, 8, n - 15 + i, bit(i));
    setzeFunktion(m, 8, n - 8, true);
  }

  function zeichneVersion(m) {
    if (m.v < 7) return;
    let rest = m.v;
    for (let i = 0; i < 12; i++) rest = (rest << 1) ^ ((rest >>> 11) * 0x1f25);
    const bits = (m.v << 12) | rest;
    for (let i = 0; i < 18; i++) {
      const dunkel = ((bits >>> i) & 1) !== 0;
      const a = m.groesse - 11 + i % 3;
      const b = Math.floor(i / 3);
      setzeFunktion(m, a, b, dunkel);
      setzeFunktion(m, b, a, dunkel);
    }
  }

  function zeichneFunktionsmuster(m) {
    const n = m.groesse;
    for (let i = 0; i < n; i++) {
      setzeFunktion(m, 6, i, i % 2 === 0);
      setzeFunktion(m, i, 6, i % 2 === 0);
    }
    for (const [cx, cy] of [[3, 3], [n - 4, 3], [3, n - 4]]) {
      for (let dy = -4; dy <= 4; dy++) {
        for (let dx = -4; dx <= 4; dx++) {
          const x = cx + dx;
          const y = cy + dy;
          const abstand = Math.max(Math.abs(dx), Math.abs(dy));
          if (x >= 0 && x < n && y >= 0 && y < n) setzeFunktion(m, x, y, abstand !== 2 && abstand !== 4);
        }
      }
    }
    const stellen = ausrichtungsstellen(m.v);
    const letzte = stellen.length - 1;
    stellen.forEach((cx, i) => {
      stellen.forEach((cy, j) => {
        if ((i === 0 && j === 0) || (i === 0 && j === letzte) || (i === letzte && j === 0)) return;
        for (let dy = -2; dy <= 2; dy++) {
          for (let dx = -2; dx <= 2; dx++) {
            setzeFunktion(m, cx + dx, cy + dy, Math.max(Math.abs(dx), Math.abs(dy)) !== 1);
          }
        }
      });
    });
    zeichneFormat(m, 0); // reserviert die Stellen; die echten Bits kommen nach der Maskenwahl
    zeichneVersion(m);
  }

  function zeichneDaten(m, woerter) {
    const n = m.groesse;
    let i = 0;
    for (let rechts = n - 1; rechts >= 1; rechts -= 2) {
      if (rechts === 6) rechts = 5; // die senkrechte Taktlinie wird übersprungen
      for (let senk = 0; senk < n; senk++) {
        for (let j = 0; j < 2; j++) {
          const x = rechts - j;
          const aufwaerts = ((rechts + 1) & 2) === 0;
          const y = aufwaerts ? n - 1 - senk : senk;
          if (!m.funktion[y][x] && i < woerter.length * 8) {
            m.module[y][x] = ((woerter[i >>> 3] >>> (7 - (i & 7))) & 1) !== 0;
            i++;
          }
        }
      }
    }
  }

  const MASKEN = [
    (x, y) => (x + y) % 2 === 0,
    (x, y) => y % 2 === 0,
    (x) => x % 3 === 0,
    (x, y) => (x + y) % 3 === 0,
    (x, y) => (Math.floor(x / 3) + Math.floor(y / 2)) % 2 === 0,
    (x, y) => (x * y) % 2 + (x * y) % 3 === 0,
    (x, y) => ((x * y) % 2 + (x * y) % 3) % 2 === 0,
    (x, y) => ((x + y) % 2 + (x * y) % 3) % 2 === 0,
  ];

  function wendeMaskeAn(m, maske) {
    for (let y = 0; y < m.groesse; y++) {
      for (let x = 0; x < m.groesse; x++) {
        if (!m.funktion[y][x] && MASKEN[maske](x, y)) m.module[y][x] = !m.module[y][x];
      }
    }
  }

  // Strafpunkte nach den vier Regeln des Standards (Läufe, 2x2-Blöcke, Finder-Muster, Balance).
  function strafpunkte(m) {
    const n = m.groesse;
    let punkte = 0;
    const merke = (laenge, verlauf) => {
      if (verlauf[0] === 0) laenge += n; // heller Rand vor dem ersten Lauf
      verlauf.pop();
      verlauf.unshift(laenge);
    };
    const finder = (verlauf) => {
      const k = verlauf[1];
      const kern = k > 0 && verlauf[2] === k && verlauf[3] === k * 3 && verlauf[4] === k && verlauf[5] === k;
      return (kern && verlauf[0] >= k * 4 && verlauf[6] >= k ? 1 : 0) +
        (kern && verlauf[6] >= k * 4 && verlauf[0] >= k ? 1 : 0);
    };
    const linie = (wert) => {
      for (let a = 0; a < n; a++) {
        let farbe = false;
        let lauf = 0;
        const verlauf = [0, 0, 0, 0, 0, 0, 0];
        for (let b = 0; b < n; b++) {
          if (wert(a, b) === farbe) {
            lauf++;
            if (lauf === 5) punkte += 3;
            else if (lauf > 5) punkte++;
          } else {
            merke(lauf, verlauf);
            if (!farbe) punkte += finder(verlauf) * 40;
            farbe = wert(a, b);
            lauf = 1;
          }
        }
        if (farbe) {
          merke(lauf, verlauf);
          lauf = 0;
        }
        merke(lauf + n, verlauf); // heller Rand nach dem letzten Lauf
        punkte += finder(verlauf) * 40;
      }
    };
    linie((y, x) => m.module[y][x]);
    linie((x, y) => m.module[y][x]);
    let dunkel = 0;
    for (let y = 0; y < n; y++) {
      for (let x = 0; x < n; x++) {
        if (m.module[y][x]) dunkel++;
        if (x + 1 < n && y + 1 < n) {
          const f = m.module[y][x];
          if (f === m.module[y][x + 1] && f === m.module[y + 1][x] && f === m.module[y + 1][x + 1]) punkte += 3;
        }
      }
    }
    const gesamt = n * n;
    punkte += (Math.ceil(Math.abs(dunkel * 20 - gesamt * 10) / gesamt) - 1) * 10;
    return punkte;
  }

  function utf8(text) {
    return Array.from(new TextEncoder().encode(String(text)));
  }

  // Erzeugt den QR-Code; optionen.maske (0..7) erzwingt eine Maske, sonst die mit den wenigsten Strafpunkten.
  function erzeuge(text, optionen) {
    const bytes = utf8(text);
    let v = 1;
    while (v <= 40 && 4 + zaehlbits(v) + bytes.length * 8 > datenwoerter(v) * 8) v++;
    if (v > 40) throw new Error('Text zu lang für einen QR-Code');
    const woerter = mitFehlerkorrektur(baueDatenwoerter(bytes, v), v);
    const m = neueMatrix(v);
    zeichneFunktionsmuster(m);
    zeichneDaten(m, woerter);
    let maske = optionen && Number.isInteger(optionen.maske) ? optionen.maske : -1;
    if (maske < 0 || maske > 7) {
      let beste = Infinity;
      for (let k = 0; k < 8; k++) {
        wendeMaskeAn(m, k);
        zeichneFormat(m, k);
        const p = strafpunkte(m);
        if (p < beste) {
          beste = p;
          maske = k;
        }
        wendeMaskeAn(m, k); // XOR hebt sich wieder auf
      }
    }
    wendeMaskeAn(m, maske);
    zeichneFormat(m, maske);
    return { version: v, maske, groesse: m.groesse, module: m.module };
  }

  function alsSvg(qr, rand) {
    const r = Number.isInteger(rand) ? rand : 4;
    const breite = qr.groesse + 2 * r;
    const teile = [];
    for (let y = 0; y < qr.groesse; y++) {
      for (let x = 0; x < qr.groesse; x++) {
        if (qr.module[y][x]) teile.push(`M${x + r},${y + r}h1v1h-1z`);
      }
    }
    return `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 ${breite} ${breite}" ` +
      `shape-rendering="crispEdges"><rect width="100%" height="100%" fill="#ffffff" stroke="none"/>` +
      `<path d="${teile.join('')}" fill="#000000" stroke="none"/></svg>`;
  }

  const QR = { erzeuge, alsSvg };
  if (typeof module !== 'undefined' && module.exports) module.exports = QR;
  else global.QR = QR;
})(typeof globalThis !== 'undefined' ? globalThis : this);
