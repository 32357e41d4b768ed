'use strict';
// Der Remote-Desktop: GET /api/rdp/status und der Tunnel /api/rdp/tunnel (Unterprotokoll
// "guacamole"). Debian hat kein guacd, darum spricht dieser Server das Guacamole-Protokoll selbst,
// so wie guacd nach seinem eigenen Handshake: ein künstlicher Desktop mit Bildern, Fenster,
// Textfeld, Cursor und Zwischenablage. Einstellungen in config.json "rdp":
//   pc, vps        (boolean) ob das Ziel antwortet
//   benutzer, passwort       Anmeldung am "vps" (ohne Passwort wird jede Anmeldung abgelehnt)
//   kacheln        Ordner mit PNG-, JPEG- und WebP-Kacheln, die im ersten Bild stehen
//   skript         JSON-Datei: Liste von Texten, die statt des Desktops roh gesendet werden
//   protokoll      Datei, in die jede empfangene Anweisung als JSON-Zeile geschrieben wird
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
const { nimmAn, pruefeAufbau, bewache, GRUENDE } = require('./terminal');
const { lehneUpgradeAb } = require('./router');

const MAX_TUNNEL = 2;
const MAX_ANWEISUNG = 8192; // wie guacd: längere Anweisungen beenden den Tunnel
// Was ein Tunnel hält, ist begrenzt, sonst wächst der Server mit allem, was ein Client schickt
// oder nicht abholt: die Ströme zu ihm (Anmeldeparameter, Zwischenablage) zusammen und ihre
// Anzahl, und die Bilder, die auf seine Bestätigung warten, samt dem, was im Socket steht.
const MAX_STROEME = 64;
const MAX_STROM_BYTES = 4 * 1024 * 1024;
const MAX_BILDER = 256; // ein Client bestätigt jedes Bild sofort; so viele offene heißen, er liest nicht
const MAX_AUSGANG = 16 * 1024 * 1024;
const ZU_VIEL = 'Zu viele Daten auf einmal gesendet.';
const HOLT_NICHT_AB = 'Der Client holt nicht ab, was der Desktop sendet.';
// Eingabe des Benutzers: hält den Tresor offen. Keep-alive, "sync" und "ack" schickt der Client von selbst.
const EINGABE = new Set(['key', 'mouse', 'clipboard', 'argv']);
const BLOB = 6048;          // Bytes je "blob" (8064 Zeichen Base64)
const HINTERGRUND = [32, 64, 96, 255];
const FENSTER = [220, 220, 220, 255];
const FENSTER_B = 200;
const FENSTER_H = 120;

// --- Kodierung ---

function zeichen(text) {
  let n = 0;
  for (const _ of text) n++;
  return n;
}

function baue(...teile) {
  return teile.map((t) => `${zeichen(String(t))}.${t}`).join(',') + ';';
}

// Zerlegt den Puffer in ganze Anweisungen; der unfertige Rest bleibt. Wirft bei Unsinn.
function zerlege(puffer) {
  const cp = Array.from(puffer);
  const fertig = [];
  let p = 0;
  let anfang = 0;
  while (p < cp.length) {
    const teile = [];
    anfang = p;
    for (;;) {
      let laenge = 0;
      let ziffern = 0;
      while (p < cp.length && cp[p] >= '0' && cp[p] <= '9') { laenge = laenge * 10 + Number(cp[p]); p++; ziffern++; }
      if (p >= cp.length) return { fertig, rest: cp.slice(anfang).join('') };
      if (cp[p] !== '.' || !ziffern || laenge > MAX_ANWEISUNG) throw new Error('Ungültige Anweisung');
      const ende = p + 1 + laenge;
      if (ende >= cp.length) return { fertig, rest: cp.slice(anfang).join('') };
      teile.push(cp.slice(p + 1, ende).join(''));
      p = ende + 1;
      if (cp[ende] === ';') { fertig.push(teile); break; }
      if (cp[ende] !== ',') throw new Error('Trennzeichen erwartet');
      if (p >= cp.length) return { fertig, rest: cp.slice(anfang).join('') };
    }
  }
  return { fertig, rest: '' };
}

// --- PNG mit zlib ---

function pngBlock(art, daten) {
  const laenge = Buffer.alloc(4);
  laenge.writeUInt32BE(daten.length);
  const inhalt = Buffer.concat([Buffer.from(art, 'ascii'), daten]);
  const pruef = Buffer.alloc(4);
  pruef.writeUInt32BE(zlib.crc32(inhalt));
  return Buffer.concat([laenge, inhalt, pruef]);
}

// rgba: Buffer mit b x h x 4 Bytes.
function png(b, h, rgba) {
  const roh = Buffer.alloc((b * 4 + 1) * h);
  for (let y = 0; y < h; y++) rgba.copy(roh, y * (b * 4 + 1) + 1, y * b * 4, (y + 1) * b * 4);
  const kopf = Buffer.alloc(13);
  kopf.writeUInt32BE(b, 0);
  kopf.writeUInt32BE(h, 4);
  kopf[8] = 8; kopf[9] = 6;
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), pngBlock('IHDR', kopf),
    pngBlock('IDAT', zlib.deflateSync(roh)), pngBlock('IEND', Buffer.alloc(0))]);
}

// Ein Fensterbild: grauer Körper mit blauer Titelleiste.
function fensterBild() {
  const rgba = Buffer.alloc(FENSTER_B * FENSTER_H * 4);
  for (let y = 0; y < FENSTER_H; y++) {
    for (let x = 0; x < FENSTER_B; x++) {
      const f = y < 20 ? [40, 90, 200, 255] : FENSTER;
      rgba.set(f, (y * FENSTER_B + x) * 4);
    }
  }
  return png(FENSTER_B, FENSTER_H, rgba);
}

function cursorBild() {
  const s = 12;
  const rgba = Buffer.alloc(s * s * 4);
  for (let y = 0; y < s; y++) for (let x = 0; x <= y && x < s; x++) rgba.set(x === 0 || x === y || y === s - 1 ? [0, 0, 0, 255] : [255, 255, 255, 255], (y * s + x) * 4);
  return png(s, s, rgba);
}

function kacheln(ordner) {
  if (typeof ordner !== 'string' || !ordner) return [];
  let namen;
  try { namen = fs.readdirSync(ordner).sort(); } catch (e) { return []; }
  const mime = { '.png': 'image/png', '.jpg': 'image/jpeg', '.jpeg': 'image/jpeg', '.webp': 'image/webp' };
  return namen.filter((n) => mime[path.extname(n).toLowerCase()])
    .map((n) => ({ name: n, mimetype: mime[path.extname(n).toLowerCase()], daten: fs.readFileSync(path.join(ordner, n)) }));
}

function ganz(w, min, max, std) {
  const n = Number(w);
  return Number.isInteger(n) && n >= min && n <= max ? n : std;
}

function status(kern) {
  const r = kern.konfig.rdp || {};
  return { guacd: true, pc: r.pc === true, vps: r.vps === true };
}

function zeichenAus(keysym) {
  if (keysym >= 0x20 && keysym < 0x7f) return String.fromCodePoint(keysym);
  if (keysym >= 0xa0 && keysym < 0x100) return String.fromCodePoint(keysym);
  if (keysym >= 0x1000100 && keysym <= 0x110ffff) return String.fromCodePoint(keysym - 0x1000000);
  return null;
}

function erzeugeTunnel(kern) {
  const offen = new Set();

  function oeffne({ req, socket, kopf, query }) {
    const sitzung = pruefeAufbau(req, socket, kern, {
      modul: 'rdp',
      gesperrtText: 'Der Tresor ist gesperrt oder der Remote-Desktop ausgeschaltet.',
    });
    if (!sitzung) return;
    if (offen.size >= MAX_TUNNEL) return lehneUpgradeAb(socket, 503, 'Zu viele Remote-Desktop-Verbindungen offen.');
    const einst = kern.konfig.rdp || {};
    const ziel = query.get('ziel');
    if (ziel !== 'pc' && ziel !== 'vps') return lehneUpgradeAb(socket, 400, 'Unbekanntes Ziel.');
    // Not 503: that status means "too many tunnels" to the client.
    if (!status(kern)[ziel]) return lehneUpgradeAb(socket, 502, 'Das Ziel antwortet nicht.');
    const ws = nimmAn(req, socket, kopf, { protokoll: 'guacamole', maxNachricht: 1024 * 1024 });
    if (!ws) return;

    const t = { sitzungId: sitzung.id, beende };
    offen.add(t);
    let beendet = false;
    const wache = bewache(kern, sitzung, beende);
    let puffer = '';
    let b = ganz(query.get('breite'), 320, 3840, 1024);
    let h = ganz(query.get('hoehe'), 240, 2160, 768);
    const fenster = { x: 40, y: 90 };
    let zieht = null; // Zeiger-Versatz im Fenster, solange gezogen wird
    let knoepfe = 0;
    let text = '';
    let strg = false;
    let angemeldet = ziel !== 'vps';
    const argv = new Map(); // Strom -> { name, teile, laenge, daten, fertig }
    const clips = new Map();
    let stromBytes = 0; // Summe von `laenge` über beide
    let wartetAufSync = null;
    const warteschlange = [];
    let strom = 100;

    function protokolliere(a) {
      if (typeof einst.protokoll !== 'string' || !einst.protokoll) return;
      try { fs.appendFileSync(einst.protokoll, JSON.stringify(a) + '\n'); } catch (e) { /* Aufzeichnung ist nur für Tests */ }
    }

    function beende(grund) {
      if (beendet) return;
      beendet = true;
      wache.stopp();
      offen.delete(t);
      if (grund) ws.sendeText(baue('error', grund, '521'));
      ws.schliesse(1000);
    }

    function sende(text) {
      if (beendet) return;
      ws.sendeText(text);
      if (ws.gepuffert > MAX_AUSGANG) beende(HOLT_NICHT_AB);
    }

    // Ein Bild ist eine Folge von Anweisungen, dann "sync"; das nächste wartet auf dessen Echo.
    function bild(anweisungen) {
      if (beendet) return;
      if (warteschlange.length >= MAX_BILDER) return beende(HOLT_NICHT_AB);
      warteschlange.push(anweisungen);
      weiter();
    }
    function weiter() {
      if (wartetAufSync !== null || !warteschlange.length || beendet) return;
      const teile = warteschlange.shift();
      const zeit = String(Date.now());
      for (const a of teile) sende(a);
      wartetAufSync = zeit;
      sende(baue('sync', zeit));
    }

    function bildStrom(nr, mimetype, daten, maske, ebene, x, y) {
      const aus = [baue('img', nr, maske, ebene, mimetype, x, y)];
      for (let i = 0; i < daten.length; i += BLOB) aus.push(baue('blob', nr, daten.subarray(i, i + BLOB).toString('base64')));
      aus.push(baue('end', nr));
      return aus;
    }

    function fuellung(ebene, x, y, bb, hh, f) {
      return [baue('rect', ebene, x, y, bb, hh), baue('cfill', 14, ebene, ...f)];
    }

    function ganzesBild() {
      const a = [baue('size', 0, b, h), ...fuellung(0, 0, 0, b, h, HINTERGRUND)];
      let x = 0;
      for (const k of kacheln(einst.kacheln)) {
        a.push(...bildStrom(strom++, k.mimetype, k.daten, 12, 0, x, 0));
        x += 64;
      }
      a.push(...bildStrom(strom++, 'image/png', fensterBild(), 14, 0, fenster.x, fenster.y));
      a.push(baue('size', -1, 12, 12), ...bildStrom(strom++, 'image/png', cursorBild(), 12, -1, 0, 0));
      a.push(baue('cursor', 0, 0, -1, 0, 0, 12, 12));
      return a;
    }

    function verschiebe(nx, ny) {
      const a = [baue('size', -2, FENSTER_B, FENSTER_H),
        baue('copy', 0, fenster.x, fenster.y, FENSTER_B, FENSTER_H, 12, -2, 0, 0),
        ...fuellung(0, fenster.x, fenster.y, FENSTER_B, FENSTER_H, HINTERGRUND),
        baue('copy', -2, 0, 0, FENSTER_B, FENSTER_H, 14, 0, nx, ny), baue('dispose', -2)];
      fenster.x = nx;
      fenster.y = ny;
      bild(a);
    }

    function alsZwischenablage(inhalt) {
      const nr = strom++;
      bild([baue('clipboard', nr, 'text/plain'), baue('blob', nr, Buffer.from(inhalt, 'utf8').toString('base64')), baue('end', nr)]);
    }

    function anmelden() {
      const werte = {};
      for (const v of argv.values()) if (v.fertig) werte[v.name] = v.daten;
      if (!('username' in werte) || !('password' in werte)) return;
      const pw = typeof einst.passwort === 'string' ? einst.passwort : '';
      const benutzer = typeof einst.benutzer === 'string' ? einst.benutzer : '';
      if (!pw || werte.username !== benutzer || werte.password !== pw) return beende('Anmeldung fehlgeschlagen.');
      angemeldet = true;
      bild(ganzesBild());
    }

    // Ein Strom zum Server; ein neuer unter derselben Nummer ersetzt den alten.
    function oeffneStrom(ziel, nr, name) {
      const alt = argv.get(nr) || clips.get(nr);
      if (alt) stromBytes -= alt.laenge;
      argv.delete(nr);
      clips.delete(nr);
      if (argv.size + clips.size >= MAX_STROEME) return beende(ZU_VIEL);
      ziel.set(nr, { name, teile: [], laenge: 0, daten: '', fertig: false });
      sende(baue('ack', nr, 'OK', '0'));
    }

    function bearbeite(a) {
      protokolliere(a);
      const [op, ...arg] = a;
      if (op === '') return sende(baue(...a)); // Keep-alive: unverändert zurück
      if (EINGABE.has(op) && !wache.eingabe()) return;
      if (op === 'sync') {
        if (wartetAufSync !== null && arg[0] === wartetAufSync) { wartetAufSync = null; weiter(); }
        return;
      }
      if (op === 'argv' || op === 'clipboard') return oeffneStrom(op === 'argv' ? argv : clips, arg[0], op === 'argv' ? arg[2] : arg[1]);
      if (op === 'blob') {
        const s = argv.get(arg[0]) || clips.get(arg[0]);
        if (s) {
          const stueck = Buffer.from(arg[1] || '', 'base64');
          s.teile.push(stueck);
          s.laenge += stueck.length;
          stromBytes += stueck.length;
          if (stromBytes > MAX_STROM_BYTES) return beende(ZU_VIEL);
        }
        return sende(baue('ack', arg[0], 'OK', '0'));
      }
      if (op === 'end') {
        const s = argv.get(arg[0]) || clips.get(arg[0]);
        if (!s) return;
        s.daten = Buffer.concat(s.teile).toString('utf8');
        s.teile = [];
        s.fertig = true;
        if (clips.has(arg[0])) {
          clips.delete(arg[0]);
          stromBytes -= s.laenge;
          protokolliere(['#ablage', s.daten]);
          if (angemeldet) bild(fuellung(0, 0, h - 30, b, 30, [255, 255, 200, 255])); // die Ablage wird gezeigt
        } else if (!angemeldet) anmelden();
        return;
      }
      if (!angemeldet) return;
      if (op === 'key') {
        const keysym = Number(arg[0]);
        const gedrueckt = arg[1] === '1';
        if (keysym === 0xffe3 || keysym === 0xffe4) { strg = gedrueckt; return; }
        if (!gedrueckt) return;
        if (strg && keysym === 0x63) return alsZwischenablage(text);
        if (strg) return;
        if (keysym === 0xff08) text = Array.from(text).slice(0, -1).join('');
        else if (keysym === 0xff0d) text += '\n';
        else { const c = zeichenAus(keysym); if (c !== null) text += c; }
        protokolliere(['#text', text]);
        return bild(fuellung(0, fenster.x + 10, fenster.y + 30, Math.min(zeichen(text) * 6, FENSTER_B - 20), 8, [0, 0, 0, 255]));
      }
      if (op === 'mouse') {
        const x = Number(arg[0]);
        const y = Number(arg[1]);
        const m = Number(arg[2]);
        const gedrueckt = (m & 1) && !(knoepfe & 1);
        knoepfe = m;
        if (gedrueckt && x >= fenster.x && x < fenster.x + FENSTER_B && y >= fenster.y && y < fenster.y + 20) zieht = { dx: x - fenster.x, dy: y - fenster.y };
        if (!(m & 1)) zieht = null;
        if (zieht) verschiebe(Math.max(0, x - zieht.dx), Math.max(0, y - zieht.dy));
        return;
      }
      if (op === 'size') {
        b = ganz(arg[0], 320, 3840, b);
        h = ganz(arg[1], 240, 2160, h);
        return bild(ganzesBild());
      }
    }

    ws.on('ende', () => beende(null));
    ws.on('text', (stueck) => {
      if (beendet) return;
      puffer += stueck;
      let r;
      try { r = zerlege(puffer); } catch (e) { return beende('Ungültige Anweisung.'); }
      if (zeichen(r.rest) > MAX_ANWEISUNG) return beende('Anweisung zu lang.');
      puffer = r.rest;
      for (const a of r.fertig) {
        if (zeichen(baue(...a)) > MAX_ANWEISUNG) return beende('Anweisung zu lang.');
        bearbeite(a);
        if (beendet) return;
      }
    });

    if (typeof einst.skript === 'string' && einst.skript) {
      // Vorgegebene Rahmen, wie sie sind: geteilte Anweisungen, Unsinn, riesige Größen.
      let rahmen = [];
      try { rahmen = JSON.parse(fs.readFileSync(einst.skript, 'utf8')); } catch (e) { rahmen = []; }
      let i = 0;
      const naechster = () => {
        if (beendet || i >= rahmen.length) return;
        sende(String(rahmen[i++]));
        setTimeout(naechster, 20);
      };
      naechster();
    } else if (ziel === 'vps') {
      sende(baue('required', 'username', 'password'));
    } else {
      bild(ganzesBild());
    }
  }

  // Sperren und Abmelden beenden die Tunnel dieser Anmeldung.
  kern.tresor.beobachte((sitzungId, art) => {
    for (const t of [...offen]) if (t.sitzungId === sitzungId) t.beende(GRUENDE[art]);
  });

  return { oeffne, offen: () => offen.size, schliesseAlle: () => { for (const t of [...offen]) t.beende(null); } };
}

function registriere(router, kern) {
  kern.rdp = erzeugeTunnel(kern);
  router.route('GET', '/api/rdp/status', () => status(kern));
  router.upgrade('/api/rdp/tunnel', (u) => kern.rdp.oeffne(u));
}

module.exports = { registriere, baue, zerlege, png };
