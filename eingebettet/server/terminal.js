'use strict';
// Das Terminal: eine Shell auf einem Pseudoterminal hinter dem WebSocket /api/terminal/ws.
// Hier liegt auch die WebSocket-Rahmung (RFC 6455) auf node's Standardbibliothek und die Prüfung
// eines Verbindungsaufbaus, die der Remote-Desktop-Tunnel mitbenutzt.
const crypto = require('crypto');
const { spawn, spawnSync } = require('child_process');
const EventEmitter = require('events');
const path = require('path');
const { lehneUpgradeAb } = require('./router');

const GUID = '258EAFA5-E914-47DA-95CA-C5AB0DC85B11';
const OP = { weiter: 0, text: 1, binaer: 2, schliessen: 8, ping: 9, pong: 10 };

// Eine angenommene WebSocket-Verbindung (Serverseite). Ereignisse: 'text' (string), 'binaer' (Buffer),
// 'pong' (Buffer), 'ende' (code) genau einmal, wenn der Socket zu ist.
class WebSocketVerbindung extends EventEmitter {
  constructor(socket, kopf, maxNachricht) {
    super();
    this.socket = socket;
    this.maxNachricht = maxNachricht;
    this.puffer = kopf && kopf.length ? Buffer.from(kopf) : Buffer.alloc(0);
    this.teile = [];       // Fragmente der offenen Nachricht
    this.teilLaenge = 0;
    this.teilArt = 0;
    this.geschlossen = false; // Close-Rahmen gesendet
    this.zu = false;
    socket.setNoDelay(true);
    socket.on('data', (d) => this._empfange(d));
    socket.on('drain', () => this.emit('drain'));
    socket.on('error', () => socket.destroy());
    socket.on('close', () => this._zu(1006));
    if (this.puffer.length) setImmediate(() => this._empfange(Buffer.alloc(0)));
  }

  get gepuffert() { return this.socket.writableLength; }

  sendeText(text) { return this._sende(OP.text, Buffer.from(text, 'utf8')); }
  sendeBinaer(daten) { return this._sende(OP.binaer, daten); }
  ping(daten = Buffer.alloc(0)) { return this._sende(OP.ping, daten); }

  // Schließt höflich: Close-Rahmen, dann wartet der Socket auf das Echo (höchstens 2 s).
  schliesse(code = 1000, grund = '') {
    if (this.geschlossen || this.zu) return;
    const g = Buffer.from(grund, 'utf8').subarray(0, 123);
    const nutz = Buffer.alloc(2 + g.length);
    nutz.writeUInt16BE(code, 0);
    g.copy(nutz, 2);
    this._sende(OP.schliessen, nutz);
    this.geschlossen = true;
    this.socket.end();
    setTimeout(() => this.socket.destroy(), 2000).unref();
  }

  _zu(code) {
    if (this.zu) return;
    this.zu = true;
    this.emit('ende', code);
  }

  _sende(op, daten) {
    if (this.geschlossen || this.zu || this.socket.destroyed) return false;
    const n = daten.length;
    let kopf;
    if (n < 126) {
      kopf = Buffer.from([0x80 | op, n]);
    } else if (n < 65536) {
      kopf = Buffer.alloc(4);
      kopf[0] = 0x80 | op;
      kopf[1] = 126;
      kopf.writeUInt16BE(n, 2);
    } else {
      kopf = Buffer.alloc(10);
      kopf[0] = 0x80 | op;
      kopf[1] = 127;
      kopf.writeBigUInt64BE(BigInt(n), 2);
    }
    this.socket.write(kopf);
    return this.socket.write(daten);
  }

  _fehler(code) {
    this.schliesse(code);
    this.socket.destroy();
    this._zu(code);
  }

  _empfange(stueck) {
    if (stueck.length) this.puffer = this.puffer.length ? Buffer.concat([this.puffer, stueck]) : stueck;
    while (!this.zu && !this.geschlossen) {
      const p = this.puffer;
      if (p.length < 2) return;
      const fin = (p[0] & 0x80) !== 0;
      const op = p[0] & 0x0f;
      if (p[0] & 0x70) return this._fehler(1002);          // keine Erweiterungen vereinbart
      if (!(p[1] & 0x80)) return this._fehler(1002);       // ein Client maskiert immer
      let laenge = p[1] & 0x7f;
      let pos = 2;
      if (laenge === 126) {
        if (p.length < 4) return;
        laenge = p.readUInt16BE(2);
        pos = 4;
      } else if (laenge === 127) {
        if (p.length < 10) return;
        const gross = p.readBigUInt64BE(2);
        if (gross > BigInt(this.maxNachricht)) return this._fehler(1009);
        laenge = Number(gross);
        pos = 10;
      }
      const steuer = op >= 8;
      if (steuer && (!fin || laenge > 125)) return this._fehler(1002);
      if (!steuer && this.teilLaenge + laenge > this.maxNachricht) return this._fehler(1009);
      if (p.length < pos + 4 + laenge) return;
      const maske = p.subarray(pos, pos + 4);
      const nutz = Buffer.from(p.subarray(pos + 4, pos + 4 + laenge));
      for (let i = 0; i < nutz.length; i++) nutz[i] ^= maske[i & 3];
      this.puffer = p.subarray(pos + 4 + laenge);
      if (steuer) {
        if (op === OP.ping) this._sende(OP.pong, nutz);
        else if (op === OP.pong) this.emit('pong', nutz);
        else if (op === OP.schliessen) {
          const code = nutz.length >= 2 ? nutz.readUInt16BE(0) : 1005;
          this.schliesse(code === 1005 ? 1000 : code);
          this._zu(code);
          return;
        } else return this._fehler(1002);
        continue;
      }
      if (op === OP.weiter) {
        if (!this.teilArt) return this._fehler(1002);
      } else if (op === OP.text || op === OP.binaer) {
        if (this.teilArt) return this._fehler(1002);
        this.teilArt = op;
      } else {
        return this._fehler(1002);
      }
      this.teile.push(nutz);
      this.teilLaenge += nutz.length;
      if (!fin) continue;
      const ganz = this.teile.length === 1 ? this.teile[0] : Buffer.concat(this.teile);
      const art = this.teilArt;
      this.teile = [];
      this.teilLaenge = 0;
      this.teilArt = 0;
      if (art === OP.text) {
        let text;
        try {
          text = new TextDecoder('utf-8', { fatal: true }).decode(ganz);
        } catch (e) {
          return this._fehler(1007);
        }
        this.emit('text', text);
      } else {
        this.emit('binaer', ganz);
      }
    }
  }
}

// Nimmt einen Upgrade-Request an (101 mit Sec-WebSocket-Accept) oder lehnt ihn mit 400/426 ab.
// protokoll: das Unterprotokoll, das zurückgemeldet wird, wenn der Client es anbietet.
function nimmAn(req, socket, kopf, { protokoll = null, maxNachricht = 1024 * 1024 } = {}) {
  const h = req.headers;
  const schluessel = String(h['sec-websocket-key'] || '');
  const verbindung = String(h.connection || '').toLowerCase().split(',').map((t) => t.trim());
  if (req.method !== 'GET' || String(h.upgrade || '').toLowerCase() !== 'websocket' || !verbindung.includes('upgrade') ||
      !/^[A-Za-z0-9+/]{22}==$/.test(schluessel)) {
    lehneUpgradeAb(socket, 400, 'Kein gültiger WebSocket-Aufbau.');
    return null;
  }
  if (String(h['sec-websocket-version'] || '') !== '13') {
    lehneUpgradeAb(socket, 426, 'Nur WebSocket-Version 13.', { 'Sec-WebSocket-Version': '13' });
    return null;
  }
  const annahme = crypto.createHash('sha1').update(schluessel + GUID).digest('base64');
  const angeboten = String(h['sec-websocket-protocol'] || '').split(',').map((t) => t.trim());
  const zeilen = ['HTTP/1.1 101 Switching Protocols', 'Upgrade: websocket', 'Connection: Upgrade',
    `Sec-WebSocket-Accept: ${annahme}`];
  if (protokoll && angeboten.includes(protokoll)) zeilen.push(`Sec-WebSocket-Protocol: ${protokoll}`);
  socket.write(zeilen.join('\r\n') + '\r\n\r\n');
  return new WebSocketVerbindung(socket, kopf, maxNachricht);
}

// Ein Ursprung ist nur die eigene Adresse des Servers, so wie der Client sie anspricht.
function istEigenerUrsprung(req) {
  const ursprung = req.headers.origin;
  if (typeof ursprung !== 'string' || !req.headers.host) return false;
  const schema = req.socket.encrypted ? 'https' : 'http';
  return ursprung.toLowerCase() === `${schema}://${String(req.headers.host).toLowerCase()}`;
}

// Prüft Anmeldung, Ursprung, Seitenschalter und Tresor eines Verbindungsaufbaus. Gibt die Sitzung
// zurück oder lehnt selbst ab (401, 403) und gibt null.
function pruefeAufbau(req, socket, kern, { modul, gesperrtText }) {
  const sitzung = kern.login.sitzungAus(req);
  if (!sitzung) {
    lehneUpgradeAb(socket, 401, 'Nicht angemeldet');
    return null;
  }
  if (!istEigenerUrsprung(req)) {
    lehneUpgradeAb(socket, 403, 'Anfragen fremder Webseiten sind nicht erlaubt.');
    return null;
  }
  if (modul && kern.konfig.module[modul] === false) {
    lehneUpgradeAb(socket, 403, 'Diese Funktion ist ausgeschaltet.');
    return null;
  }
  if (!kern.tresor.pruefe(sitzung)) {
    lehneUpgradeAb(socket, 403, gesperrtText || 'Der Tresor ist gesperrt. Bitte erst entsperren.');
    return null;
  }
  return sitzung;
}

const GRUENDE = {
  gesperrt: 'Tresor gesperrt',
  inaktiv: 'Wegen Inaktivität gesperrt',
  abgemeldet: 'Abgemeldet',
  widerrufen: 'Anmeldung widerrufen',
  ende: 'Shell beendet',
};

// Eine Verbindung hinter dem Tresor (Terminal, Remote-Desktop) lebt nur so lange wie er: sie endet,
// wenn die Anmeldung widerrufen ist oder länger als die Leerlaufzeit keine Eingabe kam (dann sperrt
// der Tresor mit), und ihre Eingabe zählt als Nutzung des Tresors. Keep-alives sind keine Eingabe.
function bewache(kern, sitzung, beende) {
  let zuletzt = Date.now();
  const takt = Math.min(1000, Math.max(100, Math.floor(kern.tresor.leerlaufMs() / 4)));
  const uhr = setInterval(() => {
    if (!kern.store.daten.sitzungen.some((s) => s.id === sitzung.id)) return beende(GRUENDE.widerrufen);
    if (Date.now() - zuletzt > kern.tresor.leerlaufMs()) {
      beende(GRUENDE.inaktiv);
      kern.tresor.sperre(sitzung);
    }
  }, takt);
  uhr.unref();
  return {
    // Vor jeder Eingabe: false, wenn der Tresor inzwischen zu ist; die Verbindung ist dann beendet.
    eingabe() {
      zuletzt = Date.now();
      if (kern.tresor.pruefe(sitzung)) return true;
      beende(GRUENDE.gesperrt);
      return false;
    },
    stopp: () => clearInterval(uhr),
  };
}

// --- die Shell ---

const PTY = path.join(__dirname, '..', 'scripts', 'terminal-pty.py');
const MAX_TERMINALS = 10;
const MAX_PUFFER = 1024 * 1024; // so viel Ausgabe darf beim Client ausstehen, dann wartet die Shell

let pythonDa = null;
function hatPython() {
  if (pythonDa === null) pythonDa = spawnSync('python3', ['-c', 'import pty'], { stdio: 'ignore' }).status === 0;
  return pythonDa;
}

function status(kern) {
  const leerlaufMin = kern.tresor.leerlaufMin();
  if (process.platform === 'win32') return { verfuegbar: false, grund: 'Das Terminal läuft nur auf einem Linux-Server.', leerlaufMin };
  if (kern.konfig.module.terminal === false) return { verfuegbar: false, grund: 'Das Terminal ist in der config.json ausgeschaltet.', leerlaufMin };
  if (!hatPython()) return { verfuegbar: false, grund: 'Auf dem Server fehlt python3 für das Terminal.', leerlaufMin };
  return { verfuegbar: true, grund: '', leerlaufMin };
}

function shellBefehl(kern) {
  const b = kern.konfig.terminal && kern.konfig.terminal.befehl;
  if (Array.isArray(b) && b.length && b.every((t) => typeof t === 'string' && t)) return b;
  return [process.env.SHELL || '/bin/bash', '-l'];
}

function ganz(w, min, max) {
  return Number.isInteger(w) && w >= min && w <= max;
}

function erzeugeTerminals(kern) {
  const offen = new Set();

  function oeffne({ req, socket, kopf, query }) {
    const sitzung = pruefeAufbau(req, socket, kern, {
      modul: 'terminal',
      gesperrtText: 'Der Tresor ist gesperrt oder das Terminal ausgeschaltet.',
    });
    if (!sitzung) return;
    if (!status(kern).verfuegbar) return lehneUpgradeAb(socket, 403, status(kern).grund);
    if (offen.size >= MAX_TERMINALS) return lehneUpgradeAb(socket, 503, 'Zu viele Terminals offen.');
    const spalten = Number(query.get('c'));
    const zeilen = Number(query.get('z'));
    const c = ganz(spalten, 20, 1000) ? spalten : 100;
    const z = ganz(zeilen, 5, 500) ? zeilen : 30;
    const ws = nimmAn(req, socket, kopf, { maxNachricht: 256 * 1024 });
    if (!ws) return;

    const umgebung = { ...process.env, TERM: 'xterm-256color', COLORTERM: 'truecolor', LANG: process.env.LANG || 'C.UTF-8' };
    for (const k of Object.keys(umgebung)) if (k.startsWith('TW_')) delete umgebung[k];
    const kind = spawn('python3', [PTY, String(c), String(z), '--', ...shellBefehl(kern)], {
      cwd: process.env.HOME || '/', env: umgebung, stdio: ['pipe', 'pipe', 'ignore', 'pipe'],
    });
    const t = { sitzungId: sitzung.id, beende };
    offen.add(t);
    let beendet = false;
    const wache = bewache(kern, sitzung, beende);

    function beende(grund) {
      if (beendet) return;
      beendet = true;
      wache.stopp();
      offen.delete(t);
      if (grund) ws.sendeText(JSON.stringify({ t: 'ende', grund }));
      ws.schliesse(1000);
      if (kind.exitCode === null) kind.kill('SIGTERM');
    }

    kind.on('error', () => beende(GRUENDE.ende));
    kind.on('exit', () => beende(GRUENDE.ende));
    kind.stdin.on('error', () => {});
    kind.stdio[3].on('error', () => {});
    kind.stdout.on('data', (d) => {
      if (!ws.sendeBinaer(d) || ws.gepuffert > MAX_PUFFER) kind.stdout.pause();
    });
    ws.on('drain', () => kind.stdout.resume());
    ws.on('ende', () => beende(null));
    ws.on('text', (text) => {
      let m;
      try { m = JSON.parse(text); } catch (e) { return; }
      if (!m || typeof m !== 'object') return;
      if (m.t === 'e' && typeof m.d === 'string') {
        if (wache.eingabe()) kind.stdin.write(m.d);
      } else if (m.t === 'g' && ganz(m.c, 20, 1000) && ganz(m.z, 5, 500)) {
        kind.stdio[3].write(`${m.c} ${m.z}\n`);
      }
    });
  }

  // Sperren und Abmelden beenden die Terminals dieser Anmeldung.
  kern.tresor.beobachte((sitzungId, art) => {
    for (const t of [...offen]) if (t.sitzungId === sitzungId) t.beende(GRUENDE[art]);
  });

  return { oeffne, schliesseAlle: () => { for (const t of [...offen]) t.beende(null); } };
}

function registriere(router, kern) {
  kern.terminals = erzeugeTerminals(kern);
  router.route('GET', '/api/terminal/status', () => status(kern));
  router.upgrade('/api/terminal/ws', (u) => kern.terminals.oeffne(u));
}

module.exports = { registriere, nimmAn, pruefeAufbau, bewache, istEigenerUrsprung, WebSocketVerbindung, GUID, GRUENDE };
