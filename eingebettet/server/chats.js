'use strict';
// Chats mit Claude. Dieser Server beantwortet einen Chat mit dem Befehl, der in config.json unter
// "chat"."befehl" steht (eine Liste: Programm und Argumente, ohne Shell gestartet). Der Befehl bekommt
// die neue Nachricht auf der Standardeingabe und die Chat-Id in TW_CHAT_ID (TW_CHAT_NEU ist "1" beim
// ersten Mal); seine Standardausgabe ist die Antwort. Ohne Befehl endet der Chat mit einer klaren
// Fehlernachricht.
const { spawn } = require('child_process');
const { fehler } = require('./router');
const { pruefeObjekt } = require('./sicherheit');
const { neueId, jetzt } = require('./store');
const konfig = require('./konfig');
const { erzeugeLaeufe } = require('./laeufe');

const MAX_TEXT = 20000;
const MAX_AUSGABE = 1024 * 1024;
const STANDARD_ZEITLIMIT_S = 600;

const KOERPER_NEU = { text: { typ: 'text', pflicht: true, max: MAX_TEXT } };
const KOERPER_WEITER = { id: { typ: 'text', pflicht: true, max: 100 }, text: { typ: 'text', pflicht: true, max: MAX_TEXT } };

// Der eingetragene Befehl, oder null. Die Datei wird jedes Mal gelesen, damit eine Änderung ohne
// Neustart gilt.
function leseBefehl(kern) {
  let config;
  try {
    config = konfig.liesConfig(kern.konfig.configPfad);
  } catch (e) {
    return null;
  }
  const chat = config.chat;
  if (!chat || typeof chat !== 'object') return null;
  const befehl = chat.befehl;
  if (!Array.isArray(befehl) || befehl.length === 0 || !befehl.every((t) => typeof t === 'string' && t !== '')) return null;
  const s = Number(chat.zeitlimitS);
  return { befehl, zeitlimitMs: (Number.isFinite(s) && s > 0 ? Math.min(s, 86400) : STANDARD_ZEITLIMIT_S) * 1000 };
}

function titelAus(text) {
  const zeile = text.split(/\r?\n/).find((z) => z.trim() !== '') || text;
  const t = zeile.trim().replace(/\s+/g, ' ');
  return t.length > 60 ? `${t.slice(0, 59)}…` : t;
}

function erzeugeChats(kern) {
  // sitzungId: die Anfrage, in der die Antwort entstand; ihr Client meldet sie nicht als fremd.
  function aendere(id, fn, sitzungId = null) {
    kern.store.aendere((kopie) => {
      const c = kopie.abschnitte.chats.eintraege.find((x) => x.id === id);
      if (c) fn(c);
    });
    kern.ereignisse.aenderung('chats', sitzungId ? 'ich' : 'claude', sitzungId);
  }

  function antworte(c, nachricht, status, sitzungId = null) {
    aendere(c.id, (chat) => {
      chat.nachrichten.push({ wer: 'claude', zeit: jetzt(), ...nachricht });
      chat.status = status;
      chat.aktualisiert = jetzt();
    }, sitzungId);
  }

  // Startet den Befehl für eine neue Nachricht; die Antwort landet später im Chat.
  // Was noch in der Anfrage selbst scheitert, ist keine Antwort eines Agenten: es gehört zur
  // Sitzung, die sie stellte.
  function fuehreAus(c, text, neu, sitzungId) {
    const b = leseBefehl(kern);
    if (!b) {
      antworte(c, { text: 'Kein Chat-Befehl eingerichtet. Trag in config.json unter "chat": {"befehl": ["programm", "argument"]} ein, was Chats beantworten soll.', fehler: true }, 'fehler', sitzungId);
      return;
    }
    let kind;
    try {
      kind = spawn(b.befehl[0], b.befehl.slice(1), {
        shell: false, windowsHide: true, stdio: ['pipe', 'pipe', 'pipe'],
        env: { ...process.env, TW_CHAT_ID: c.id, TW_CHAT_NEU: neu ? '1' : '0' },
      });
    } catch (e) {
      antworte(c, { text: `Der Chat-Befehl startet nicht: ${e.message}`, fehler: true }, 'fehler', sitzungId);
      return;
    }
    const lauf = kern.laeufe.beginne({ id: `chat-${c.id}-${Date.now().toString(36)}`, name: `Chat: ${c.titel}`, kommando: b.befehl.join(' '), pid: kind.pid });
    let ausgabe = '';
    let zuViel = false;
    let fertig = false;
    const ende = (nachricht, status, fehlerObjekt) => {
      if (fertig) return;
      fertig = true;
      clearTimeout(frist);
      lauf.ende(status === 'fehler' ? 'fehler' : 'fertig', fehlerObjekt);
      antworte(c, nachricht, status);
    };
    const frist = setTimeout(() => {
      kind.kill('SIGKILL');
      ende({ text: `Der Chat-Befehl hat nach ${b.zeitlimitMs / 1000} Sekunden nicht geantwortet und wurde beendet.`, fehler: true }, 'fehler',
        { kategorie: 'Zeitlimit', zeile: `nach ${b.zeitlimitMs / 1000} s beendet` });
    }, b.zeitlimitMs);
    kind.stdout.setEncoding('utf8');
    kind.stdout.on('data', (d) => {
      if (ausgabe.length + d.length > MAX_AUSGABE) zuViel = true;
      else ausgabe += d;
    });
    let letzteFehlerzeile = '';
    kind.stderr.setEncoding('utf8');
    kind.stderr.on('data', (d) => {
      lauf.zeile(d);
      const zeilen = d.split(/\r?\n/).filter((z) => z.trim() !== '');
      if (zeilen.length) letzteFehlerzeile = zeilen[zeilen.length - 1];
    });
    kind.on('error', (e) => ende({ text: `Der Chat-Befehl startet nicht: ${e.message}`, fehler: true }, 'fehler', { kategorie: 'Start', zeile: e.message }));
    kind.on('close', (code, signal) => {
      if (code === 0) {
        const antwortText = ausgabe.trim() + (zuViel ? '\n…' : '');
        ende({ text: antwortText || '(keine Ausgabe)' }, 'fertig');
      } else {
        const grund = signal ? `Signal ${signal}` : `Code ${code}`;
        const zeile = letzteFehlerzeile || grund;
        ende({ text: `Der Chat-Befehl endete mit ${grund}: ${zeile}`, fehler: true }, 'fehler', { kategorie: 'Abbruch', zeile });
      }
    });
    kind.stdin.on('error', () => {}); // ein Befehl, der nichts liest, schließt die Eingabe früh
    kind.stdin.end(text);
  }

  function neu(anfrage) {
    const d = pruefeObjekt(anfrage.koerper, KOERPER_NEU, 'Anfrage');
    const text = d.text.trim();
    if (!text) throw fehler(400, 'Der Text fehlt.');
    const c = {
      id: neueId('c'), titel: titelAus(text), status: 'läuft', erstellt: jetzt(), aktualisiert: jetzt(),
      nachrichten: [{ wer: 'ich', zeit: jetzt(), text }],
    };
    kern.store.aendere((kopie) => { kopie.abschnitte.chats.eintraege.unshift(c); });
    kern.ereignisse.aenderung('chats', 'ich', anfrage.sitzung.id);
    fuehreAus(c, text, true, anfrage.sitzung.id);
    return { id: c.id };
  }

  function weiter(anfrage) {
    const d = pruefeObjekt(anfrage.koerper, KOERPER_WEITER, 'Anfrage');
    const text = d.text.trim();
    if (!text) throw fehler(400, 'Der Text fehlt.');
    const c = kern.store.aendere((kopie) => {
      const liste = kopie.abschnitte.chats.eintraege;
      const i = liste.findIndex((x) => x.id === d.id);
      if (i < 0) throw fehler(404, `Chat "${d.id}" gibt es nicht.`);
      const chat = liste[i];
      if (chat.status === 'läuft') throw fehler(409, 'Claude antwortet noch auf diesen Chat.');
      if (!Array.isArray(chat.nachrichten)) chat.nachrichten = [];
      chat.nachrichten.push({ wer: 'ich', zeit: jetzt(), text });
      chat.status = 'läuft';
      chat.aktualisiert = jetzt();
      liste.splice(i, 1);
      liste.unshift(chat); // der zuletzt bewegte Chat steht oben
      return JSON.parse(JSON.stringify(chat));  // eine Kopie, die nach dem Schreiben nichts mehr ändert
    });
    kern.ereignisse.aenderung('chats', 'ich', anfrage.sitzung.id);
    fuehreAus(c, text, false, anfrage.sitzung.id);
    return { id: c.id };
  }

  // Ein Chat, der beim letzten Ende des Servers noch lief, bekommt nie mehr eine Antwort.
  function raeumeAuf() {
    const haengend = kern.store.daten.abschnitte.chats.eintraege.some((c) => c.status === 'läuft');
    if (!haengend) return;
    kern.store.aendere((kopie) => {
      for (const c of kopie.abschnitte.chats.eintraege) {
        if (c.status !== 'läuft') continue;
        if (!Array.isArray(c.nachrichten)) c.nachrichten = [];
        c.nachrichten.push({ wer: 'claude', zeit: jetzt(), text: 'Der Server wurde neu gestartet, bevor die Antwort kam.', fehler: true });
        c.status = 'fehler';
      }
    });
  }

  return { neu, weiter, raeumeAuf };
}

function registriere(router, kern) {
  if (!kern.laeufe) kern.laeufe = erzeugeLaeufe();
  kern.chatBefehl = () => leseBefehl(kern);
  const chats = erzeugeChats(kern);
  try {
    chats.raeumeAuf();
  } catch (e) {
    // Auf einer vollen Platte startet der Server trotzdem; aufgeräumt wird beim nächsten Start.
    console.error(`Hängende Chats nicht abgeschlossen: ${e.message}`);
  }
  router.route('POST', '/api/chat/neu', (a) => chats.neu(a));
  router.route('POST', '/api/chat/weiter', (a) => chats.weiter(a));
}

module.exports = { registriere, titelAus };
