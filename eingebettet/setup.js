'use strict';
// Einrichtung des Servers auf diesem PC: fragt Port und Autostart ab und schreibt config.json.
//   node setup.js --modus lokal --sprache de|en|pl
// Die Antworten kommen zeilenweise über die Standardeingabe: Port (leer = Vorschlag), dann j/n.
const fs = require('fs');
const path = require('path');
const readline = require('readline');
const konfig = require('./server/konfig');
const { schreibeAtomar } = require('./server/store');

const TEXTE = {
  de: {
    port: 'Port des Servers [{}]: ',
    autostart: 'Server bei der Anmeldung automatisch starten? (j/n): ',
    ja: ['j', 'ja'], nein: ['n', 'nein'],
    fehlerPort: 'Ungültiger Port „{}“: bitte eine Zahl von 1 bis 65535 oder leer lassen.',
    fehlerAntwort: 'Ungültige Antwort „{}“: bitte j oder n.',
    fehlerEnde: 'Die Eingabe endete vor allen Antworten.',
    autostartNotiz: 'Autostart: nur vermerkt; auf diesem System richtet setup.js keinen Autostart ein.',
    fertig: 'Fertig: {} geschrieben (Port {}).',
  },
  en: {
    port: 'Server port [{}]: ',
    autostart: 'Start the server automatically at login? (y/n): ',
    ja: ['y', 'yes', 'j', 'ja'], nein: ['n', 'no', 'nein'],
    fehlerPort: 'Invalid port "{}": please give a number from 1 to 65535 or leave it empty.',
    fehlerAntwort: 'Invalid answer "{}": please y or n.',
    fehlerEnde: 'Input ended before all answers were given.',
    autostartNotiz: 'Autostart: only recorded; setup.js sets up no autostart on this system.',
    fertig: 'Done: wrote {} (port {}).',
  },
  pl: {
    port: 'Port serwera [{}]: ',
    autostart: 'Uruchamiać serwer automatycznie po zalogowaniu? (t/n): ',
    ja: ['t', 'tak', 'j', 'ja', 'y'], nein: ['n', 'nie', 'nein'],
    fehlerPort: 'Nieprawidłowy port „{}”: podaj liczbę od 1 do 65535 albo zostaw puste.',
    fehlerAntwort: 'Nieprawidłowa odpowiedź „{}”: podaj t albo n.',
    fehlerEnde: 'Wejście skończyło się przed wszystkimi odpowiedziami.',
    autostartNotiz: 'Autostart: tylko zapisany; setup.js nie konfiguruje autostartu w tym systemie.',
    fertig: 'Gotowe: zapisano {} (port {}).',
  },
};

function fuelle(vorlage, ...werte) {
  let i = 0;
  return vorlage.replace(/\{\}/g, () => String(werte[i++]));
}

class SetupFehler extends Error {}

// Argumente: genau --modus lokal und optional --sprache; alles andere ist ein Fehler.
function liesArgumente(argv) {
  const werte = { modus: null, sprache: 'de' };
  for (let i = 0; i < argv.length; i += 2) {
    const name = argv[i];
    const wert = argv[i + 1];
    if (name !== '--modus' && name !== '--sprache') throw new SetupFehler(`Unbekanntes Argument „${name}“. Aufruf: node setup.js --modus lokal --sprache de|en|pl`);
    if (wert === undefined) throw new SetupFehler(`Zu „${name}“ fehlt der Wert.`);
    werte[name.slice(2)] = wert;
  }
  if (werte.modus !== 'lokal') throw new SetupFehler(`Unbekannter Modus „${werte.modus}“: dieses setup.js kennt nur --modus lokal.`);
  if (!TEXTE[werte.sprache]) throw new SetupFehler(`Unbekannte Sprache „${werte.sprache}“: de, en oder pl.`);
  return werte;
}

function liesPort(antwort, vorschlag, t) {
  const a = antwort.trim();
  if (a === '') return vorschlag;
  const n = /^\d+$/.test(a) ? Number(a) : NaN;
  if (!(n >= 1 && n <= 65535)) throw new SetupFehler(fuelle(t.fehlerPort, a));
  return n;
}

function liesJaNein(antwort, t) {
  const a = antwort.trim().toLowerCase();
  if (t.ja.includes(a)) return true;
  if (t.nein.includes(a)) return false;
  throw new SetupFehler(fuelle(t.fehlerAntwort, antwort.trim()));
}

// Liefert die Zeilen der Standardeingabe nacheinander; null am Ende.
function zeilenleser(eingabe) {
  const rl = readline.createInterface({ input: eingabe, terminal: false });
  const zeilen = [];
  const warten = [];
  let zu = false;
  rl.on('line', (z) => (warten.length ? warten.shift()(z) : zeilen.push(z)));
  rl.on('close', () => {
    zu = true;
    while (warten.length) warten.shift()(null);
  });
  return () => new Promise((erfuellt) => {
    if (zeilen.length) erfuellt(zeilen.shift());
    else if (zu) erfuellt(null);
    else warten.push(erfuellt);
  });
}

async function richteEin(argv, eingabe, ausgabe, umgebung) {
  const args = liesArgumente(argv);
  const t = TEXTE[args.sprache];
  const pfad = konfig.configPfad(umgebung);
  let alt = {};
  try {
    alt = konfig.liesConfig(pfad);
  } catch (e) {
    throw new SetupFehler(e.message); // eine kaputte config.json wird nicht überschrieben
  }
  const vorschlag = Number.isInteger(alt.port) && alt.port >= 1 && alt.port <= 65535 ? alt.port : konfig.STANDARD_PORT;
  const naechste = zeilenleser(eingabe);
  const frage = async (text) => {
    ausgabe.write(text);
    const zeile = await naechste();
    ausgabe.write('\n');
    if (zeile === null) throw new SetupFehler(t.fehlerEnde);
    return zeile;
  };
  const port = liesPort(await frage(fuelle(t.port, vorschlag)), vorschlag, t);
  const autostart = liesJaNein(await frage(t.autostart), t);
  eingabe.destroy();
  const neu = { ...alt, port, modus: args.modus, sprache: args.sprache, autostart };
  fs.mkdirSync(path.dirname(pfad), { recursive: true });
  schreibeAtomar(pfad, `${JSON.stringify(neu, null, 2)}\n`);
  if (autostart) ausgabe.write(`${t.autostartNotiz}\n`);
  ausgabe.write(`${fuelle(t.fertig, pfad, port)}\n`);
}

if (require.main === module) {
  richteEin(process.argv.slice(2), process.stdin, process.stdout, process.env).then(
    () => process.exit(0),
    (e) => {
      process.stderr.write(`${e instanceof SetupFehler ? e.message : `Fehler: ${e.message}`}\n`);
      process.exit(2);
    },
  );
}

module.exports = { richteEin, liesArgumente };
