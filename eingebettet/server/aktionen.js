'use strict';
// Die Datenabschnitte lesen (/api/alles, /api/daten/<abschnitt>) und über Aktionen ändern (/api/aktion).
// Jede Aktion ist ein Eintrag der Tabelle AKTIONEN: Abschnitt, Feldbeschreibung und eine kleine
// Funktion, die auf einer Kopie der Abschnitte arbeitet und einen Verlaufseintrag schreibt.
const { fehler, jsonStuecke } = require('./router');
const { pruefeObjekt, pruefeFeld, pruefeEinmal, istDatum, zeitpunktFehler, relativerPfadFehler } = require('./sicherheit');
const { neueId, jetzt, heute, istObjekt, ABSCHNITTE } = require('./store');
const konfig = require('./konfig');

const MAX_VERLAUF = 2000; // ältere Verlaufseinträge fallen weg, damit der Store nicht endlos wächst
const MAX_REITER = 20;
const MAX_BETRAG = 1000000;

const AGENTEN = ['ich', 'claude', 'codex', 'antigravity'];
const PROJEKT_STATUS = ['idee', 'läuft', 'pausiert', 'wartet', 'fertig'];
const PRIORITAETEN = ['hoch', 'mittel', 'niedrig'];
const EINGANG_ARTEN = ['aufgabe', 'idee', 'bug', 'frage'];
const EINGANG_STATUS = ['neu', 'gelesen', 'erledigt', 'verschoben'];
const ABLAGE_ARTEN = ['snippet', 'link', 'prompt', 'befehl'];
const BEWERBUNG_STATUS = ['Offen', 'Rückfrage', 'Gespräch', 'Zusage', 'Absage', 'Geplant', 'Zurückgezogen'];
const BEWERBUNG_ARTEN = ['', 'Praktikum', 'Ausbildung', 'Minijob', 'Ferienjob', 'Sonstiges'];
const EREIGNIS_ARTEN = ['Gesendet', 'Bestätigung', 'Nachgefragt', 'Antwort', 'Gespräch', 'Status', 'Notiz'];
const FRIST_ARTEN = ['', 'Abo', 'Fahrzeug', 'Vertrag', 'Server & Domain', 'Termin', 'Sonstiges'];
const FRIST_RHYTHMEN = [0, 1, 3, 6, 12, 24];
const NACHFASSEN_TAGE = 14;

// Häufige Feldregeln.
const ID = { typ: 'text', pflicht: true, max: 100 };
const nichtLeer = (w) => (w.trim() ? null : 'darf nicht leer sein');
const text = (max, mehr) => ({ typ: 'text', max, ...mehr });
// Wer eine Aktion sendet ("ich", ein Agent, ein Skript): steht im Verlauf und im Eingang.
const WER = text(32, { pruefe: (w) => (/^[a-z0-9_-]+$/.test(w) ? null : 'nur Kleinbuchstaben, Ziffern, "-" und "_"') });

function kurz(t, n = 60) {
  const s = String(t).replace(/\s+/g, ' ').trim();
  return s.length > n ? `${s.slice(0, n - 1)}…` : s;
}

// Stored ids may be numbers (older data, imports) while the client sends every id as text.
function gleicheId(gespeichert, id) {
  return gespeichert !== undefined && gespeichert !== null && String(gespeichert) === String(id);
}

function finde(liste, id, was) {
  const e = liste.find((x) => gleicheId(x.id, id));
  if (!e) throw fehler(404, `${was} "${id}" gibt es nicht.`);
  return e;
}

function entferne(liste, id, was) {
  const i = liste.findIndex((x) => gleicheId(x.id, id));
  if (i < 0) throw fehler(404, `${was} "${id}" gibt es nicht.`);
  return liste.splice(i, 1)[0];
}

function ohneId(d) {
  const { id, ...rest } = d;
  if (Object.keys(rest).length === 0) throw fehler(400, 'Keine Änderung angegeben.');
  return rest;
}

// Optionale Texte: null heißt "nicht gesetzt" und entfernt den Schlüssel.
function setze(ziel, aenderung) {
  for (const [k, v] of Object.entries(aenderung)) {
    if (v === null) delete ziel[k];
    else ziel[k] = v;
  }
}

function tageSpaeter(datum, tage) {
  const [j, m, t] = datum.split('-').map(Number);
  return heute(new Date(j, m - 1, t + tage));
}

// ---- Projekte und Aufgaben ----

function findeAufgabe(a, id) {
  for (const p of a.projekte.projekte) {
    const aufgabe = (p.aufgaben || []).find((x) => gleicheId(x.id, id));
    if (aufgabe) return { projekt: p, aufgabe };
  }
  throw fehler(404, `Aufgabe "${id}" gibt es nicht.`);
}

// Anhänge liegen direkt unter "anhaenge/"; ein Pfad darf nicht daraus herausführen.
function istAnhang(p) {
  const name = p.startsWith('anhaenge/') ? p.slice('anhaenge/'.length) : '';
  return name !== '' && name !== '.' && name !== '..' && !/[/\\\0]/.test(name);
}

function pruefeProjektId(a, id) {
  if (id !== null && id !== undefined) finde(a.projekte.projekte, id, 'Projekt');
}

const PROJEKT_FELDER = {
  id: ID,
  name: text(200, { pruefe: nichtLeer }),
  beschreibung: text(5000),
  status: { typ: 'text', werte: PROJEKT_STATUS },
  prioritaet: { typ: 'text', werte: PRIORITAETEN },
  fortschritt: { typ: 'zahl', min: 0, bis: 100 },
  naechster: text(1000),
  tags: { typ: 'texte', max: 50 },
  ordner: text(1000, { nullErlaubt: true }),
  obsidian: text(1000, { nullErlaubt: true }),
  dateien: text(1000, { nullErlaubt: true, pruefe: relativerPfadFehler }),
  archiviert: { typ: 'bool' },
  notizen: text(200000),
};

const AUFGABE_FELDER = {
  text: text(2000, { pruefe: nichtLeer }),
  wer_macht: { typ: 'text', werte: AGENTEN, nullErlaubt: true },
  faellig: { typ: 'text', datum: true, nullErlaubt: true },
};

// ---- Bewerbungen ----

const BEWERBUNG_FELDER = {
  nr: { typ: 'ganzzahl', min: -1e9, bis: 1e9 },
  firma: text(200, { pruefe: nichtLeer }),
  bereich: text(300),
  ansprechpartner: text(300),
  strasse: text(300),
  ort: text(300),
  email: text(300),
  gesendet: { typ: 'text', datum: true, leerErlaubt: true },
  status: { typ: 'text', werte: BEWERBUNG_STATUS },
  notiz: text(20000),
  art: { typ: 'text', werte: BEWERBUNG_ARTEN },
  zeitraum: text(300),
  telefon: text(100),
  webseite: text(2000, { pruefe: (w) => (w === '' || /^https?:\/\//i.test(w) ? null : 'muss mit http:// oder https:// beginnen') }),
  antwort: { typ: 'text', datum: true, leerErlaubt: true },
  termin: text(16, { pruefe: (w) => (w === '' || (istDatum(w.slice(0, 10)) && /^.{10}(T\d{2}:\d{2})?$/.test(w)) ? null : 'muss JJJJ-MM-TT oder JJJJ-MM-TTTHH:MM sein') }),
  nachfassen: { typ: 'text', datum: true, leerErlaubt: true },
  favorit: { typ: 'bool' },
  reiter: text(100),
};

function pruefeReiter(a, reiter) {
  if (reiter) finde(a.bewerbungen.reiter, reiter, 'Reiter');
}

function statusEreignis(b, neu) {
  if (neu === undefined || neu === b.status) return;
  b.ereignisse.push({ id: neueId('ev'), datum: heute(), art: 'Status', text: `Status: ${b.status || '–'} → ${neu}` });
}

// ---- Fristen ----

function betragAus(w) {
  if (w === null || w === '') return null;
  let n = w;
  if (typeof w === 'string') {
    if (!/^\d+(\.\d{1,2})?$/.test(w.trim())) throw fehler(400, 'Der Betrag muss eine Zahl mit höchstens zwei Nachkommastellen sein.');
    n = Number(w.trim());
  }
  if (n < 0 || Math.round(n * 100) / 100 !== n) throw fehler(400, 'Der Betrag muss eine Zahl mit höchstens zwei Nachkommastellen sein.');
  if (n > MAX_BETRAG) throw fehler(400, `Der Betrag darf höchstens ${MAX_BETRAG.toLocaleString('de-DE')} € sein.`);
  return n;
}

function erinnerungAus(w) {
  if (w === null || w === '') return null;
  const t = String(w).trim();
  if (!/^[+-]?\d+$/.test(t) || Number(t) < 0 || Number(t) > 365) {
    throw fehler(400, 'Die Erinnerung muss eine ganze Zahl von 0 bis 365 Tagen sein.');
  }
  return Number(t);
}

const FRIST_FELDER = {
  name: text(200, { pflicht: true, pruefe: nichtLeer }),
  datum: { typ: 'text', pflicht: true, datum: true },
  art: { typ: 'text', werte: FRIST_ARTEN },
  monate: { typ: 'ganzzahl', werte: FRIST_RHYTHMEN },
  betrag: { typ: 'textzahl', nullErlaubt: true },
  erinnerung: { typ: 'textzahl', nullErlaubt: true },
  notiz: text(5000),
};

function fristWerte(d) {
  return {
    name: d.name.trim(), datum: d.datum, art: d.art || '', monate: d.monate || 0,
    betrag: betragAus(d.betrag === undefined ? null : d.betrag),
    erinnerung: erinnerungAus(d.erinnerung === undefined ? null : d.erinnerung),
    notiz: (d.notiz || '').trim(),
  };
}

// ---- Ablage ----

const ABLAGE_FELDER = {
  titel: text(300),
  inhalt: text(200000, { pflicht: true, pruefe: nichtLeer }),
  art: { typ: 'text', werte: ABLAGE_ARTEN },
  ordner: text(80, { nullErlaubt: true }),
  tags: text(1000),
  sprache: text(40, { nullErlaubt: true }),
};

function ablageWerte(a, d) {
  const ordner = d.ordner ? d.ordner.trim() : null;
  if (ordner && !a.ablage.ordner.includes(ordner)) a.ablage.ordner.push(ordner);
  return {
    titel: d.titel || '', art: d.art || 'snippet', inhalt: d.inhalt,
    sprache: d.sprache || null, ordner: ordner || null,
    tags: (d.tags || '').split(',').map((t) => t.trim()).filter(Boolean),
  };
}

// ---- Einstellungen ----

const LIMIT = { typ: 'objekt', inhalt: { tag: { typ: 'zahl', min: 0, bis: 1e15, nullErlaubt: true }, woche: { typ: 'zahl', min: 0, bis: 1e15, nullErlaubt: true } } };
const EINSTELLUNGEN = {
  theme: { typ: 'text', werte: ['dunkel', 'schwarz', 'hell', 'weiss'] },
  akzent: { typ: 'text', werte: ['orange', 'blau', 'gruen', 'violett', 'pink'] },
  sprache: { typ: 'text', werte: ['de', 'en', 'pl'] },
  schrift: { typ: 'text', werte: ['tafel', 'system', 'verdana', 'serif', 'mono'] },
  durchsicht: { typ: 'ganzzahl', min: 0, bis: 70 },
  vpsClaude: { typ: 'text', werte: ['aus', 'pcAus', 'immer'] },
  zwischenablage: { typ: 'objekt', inhalt: {
    aktiv: { typ: 'bool' },
    max: { typ: 'ganzzahl', min: 10, bis: 4294967295 },
    ausgeschlosseneApps: { typ: 'texte', max: 200 },
  } },
  limits: { typ: 'objekt', inhalt: { claude: LIMIT, codex: LIMIT, antigravity: LIMIT } },
  pfade: { typ: 'objekt', inhalt: {
    projektordner: { typ: 'texte', max: 50 },
    obsidianVault: text(1000), claudeLogs: text(1000), codexLogs: text(1000), agyLogs: text(1000),
  } },
  tresor: { typ: 'objekt', inhalt: {
    leerlaufMin: { typ: 'ganzzahl', min: 1, bis: 1440 },
    dauerhaftErlaubt: { typ: 'bool' },
  } },
};

// Verschachtelte Objekte werden Ebene für Ebene geprüft.
function pruefeVerschachtelt(wert, schema, name) {
  const flach = {};
  for (const [k, r] of Object.entries(schema)) flach[k] = r.inhalt ? { ...r, inhalt: undefined } : r;
  const ergebnis = pruefeObjekt(wert, flach, name);
  // Ein Objekt ersetzt das gespeicherte ganz, darum muss es jeden seiner Schlüssel mitbringen.
  for (const [k, v] of Object.entries(ergebnis)) {
    if (!schema[k].inhalt || v === null) continue;
    const voll = {};
    for (const [i, r] of Object.entries(schema[k].inhalt)) voll[i] = { ...r, pflicht: true };
    ergebnis[k] = pruefeVerschachtelt(v, voll, k);
  }
  return ergebnis;
}

// ---- Die Tabelle ----
// aus(a, d, v): a = Abschnitte (Kopie), d = geprüfte Daten, v(text, art, projekt, daten) schreibt den Verlauf.

const AKTIONEN = {
  'projekt.update': {
    abschnitt: 'projekte', felder: PROJEKT_FELDER,
    aus(a, d, v) {
      const p = finde(a.projekte.projekte, d.id, 'Projekt');
      setze(p, ohneId(d));
      p.aktualisiert = jetzt();
      const daten = d.status !== undefined || d.fortschritt !== undefined ? { status: p.status, fortschritt: p.fortschritt } : null;
      v(`Projekt „${kurz(p.name)}“ geändert`, 'projekt', p.id, daten);
    },
  },
  'aufgabe.neu': {
    abschnitt: 'projekte', felder: { projekt: ID, ...AUFGABE_FELDER, text: { ...AUFGABE_FELDER.text, pflicht: true } },
    aus(a, d, v) {
      const p = finde(a.projekte.projekte, d.projekt, 'Projekt');
      const aufgabe = { id: neueId('a'), text: d.text.trim(), fertig: false, erstellt: jetzt() };
      if (d.faellig) aufgabe.faellig = d.faellig;
      if (d.wer_macht) aufgabe.wer = d.wer_macht;
      (p.aufgaben = p.aufgaben || []).push(aufgabe);
      p.aktualisiert = jetzt();
      v(`Aufgabe „${kurz(aufgabe.text)}“ angelegt`, 'aufgabe', p.id, null);
      return { id: aufgabe.id };
    },
  },
  'aufgabe.update': {
    abschnitt: 'projekte', felder: { id: ID, fertig: { typ: 'bool' }, ...AUFGABE_FELDER },
    aus(a, d, v) {
      const { projekt, aufgabe } = findeAufgabe(a, d.id);
      const aenderung = ohneId(d);
      if (aenderung.text !== undefined) aenderung.text = aenderung.text.trim();
      if (aenderung.wer_macht !== undefined) {
        aenderung.wer = aenderung.wer_macht;
        delete aenderung.wer_macht;
      }
      setze(aufgabe, aenderung);
      if (d.fertig === true) aufgabe.erledigt = jetzt();
      if (d.fertig === false) delete aufgabe.erledigt;
      projekt.aktualisiert = jetzt();
      const was = d.fertig === true ? 'erledigt' : d.fertig === false ? 'wieder geöffnet' : 'geändert';
      v(`Aufgabe „${kurz(aufgabe.text)}“ ${was}`, 'aufgabe', projekt.id, d.fertig === undefined ? null : { erledigt: d.fertig });
    },
  },
  'aufgabe.loeschen': {
    abschnitt: 'projekte', felder: { id: ID },
    aus(a, d, v) {
      const { projekt, aufgabe } = findeAufgabe(a, d.id);
      projekt.aufgaben = projekt.aufgaben.filter((x) => x !== aufgabe);
      projekt.aktualisiert = jetzt();
      v(`Aufgabe „${kurz(aufgabe.text)}“ gelöscht`, 'aufgabe', projekt.id, null);
    },
  },

  'eingang.neu': {
    abschnitt: 'eingang',
    felder: {
      text: text(20000), art: { typ: 'text', werte: EINGANG_ARTEN }, wichtigkeit: { typ: 'text', werte: PRIORITAETEN },
      projekt: text(100, { nullErlaubt: true }),
      anhaenge: { typ: 'texte', max: 50, pruefe: (l) => (l.every(istAnhang) ? null : 'nur Dateien direkt unter "anhaenge/"') },
    },
    aus(a, d, v, wer) {
      const inhalt = (d.text || '').trim();
      const anhaenge = d.anhaenge || [];
      if (!inhalt && anhaenge.length === 0) throw fehler(400, 'Text oder Anhang fehlt.');
      pruefeProjektId(a, d.projekt);
      const e = {
        id: neueId('e'), text: inhalt, erstellt: jetzt(), wer, art: d.art || 'aufgabe',
        wichtigkeit: d.wichtigkeit || 'mittel', status: 'neu', anhaenge,
      };
      if (d.projekt) e.projekt = d.projekt;
      a.eingang.eintraege.push(e);
      v(`Neu im Eingang: „${kurz(inhalt || anhaenge.join(', '))}“`, 'eingang', e.projekt, null);
      return { id: e.id };
    },
  },
  'eingang.update': {
    abschnitt: 'eingang',
    felder: {
      id: ID, status: { typ: 'text', werte: EINGANG_STATUS }, text: text(20000),
      art: { typ: 'text', werte: EINGANG_ARTEN }, wichtigkeit: { typ: 'text', werte: PRIORITAETEN },
      projekt: text(100, { nullErlaubt: true }), ergebnis: text(20000, { nullErlaubt: true }),
      ergebnisProjekt: text(100, { nullErlaubt: true }),
    },
    aus(a, d, v) {
      const e = finde(a.eingang.eintraege, d.id, 'Eingangseintrag');
      pruefeProjektId(a, d.projekt);
      pruefeProjektId(a, d.ergebnisProjekt);
      setze(e, ohneId(d));
      e.bearbeitet = jetzt();
      v(d.status ? `Eingang: „${kurz(e.text)}“ ist jetzt „${d.status}“` : `Eingang: „${kurz(e.text)}“ geändert`, 'eingang', e.projekt, null);
    },
  },
  'eingang.loeschen': {
    abschnitt: 'eingang', felder: { id: ID },
    aus(a, d, v) {
      const e = entferne(a.eingang.eintraege, d.id, 'Eingangseintrag');
      v(`Eingang: „${kurz(e.text)}“ gelöscht`, 'eingang', e.projekt, null);
    },
  },

  'ablage.ordner': {
    abschnitt: 'ablage', felder: { neu: text(80), loeschen: text(80) },
    aus(a, d, v) {
      if ((d.neu === undefined) === (d.loeschen === undefined)) throw fehler(400, 'Genau eines von "neu" und "loeschen" angeben.');
      if (d.neu !== undefined) {
        const name = d.neu.trim();
        if (!name) throw fehler(400, 'Der Ordnername fehlt.');
        if (a.ablage.ordner.includes(name)) throw fehler(409, `Den Ordner „${name}“ gibt es schon.`);
        a.ablage.ordner.push(name);
        v(`Ablage: Ordner „${kurz(name)}“ angelegt`, 'ablage', null, null);
        return;
      }
      if (!a.ablage.ordner.includes(d.loeschen)) throw fehler(404, `Den Ordner „${d.loeschen}“ gibt es nicht.`);
      a.ablage.ordner = a.ablage.ordner.filter((o) => o !== d.loeschen);
      for (const e of a.ablage.eintraege) if (e.ordner === d.loeschen) delete e.ordner; // Einträge bleiben
      v(`Ablage: Ordner „${kurz(d.loeschen)}“ gelöscht`, 'ablage', null, null);
    },
  },
  'ablage.neu': {
    abschnitt: 'ablage', felder: ABLAGE_FELDER,
    aus(a, d, v) {
      const e = { id: neueId('ab'), erstellt: jetzt(), aktualisiert: jetzt() };
      setze(e, ablageWerte(a, d));
      a.ablage.eintraege.push(e);
      v(`Ablage: „${kurz(e.titel || e.inhalt)}“ gespeichert`, 'ablage', null, null);
      return { id: e.id };
    },
  },
  'ablage.update': {
    abschnitt: 'ablage', felder: { id: ID, ...ABLAGE_FELDER },
    aus(a, d, v) {
      const e = finde(a.ablage.eintraege, d.id, 'Ablage-Eintrag');
      setze(e, ablageWerte(a, d));
      e.aktualisiert = jetzt();
      v(`Ablage: „${kurz(e.titel || e.inhalt)}“ geändert`, 'ablage', null, null);
    },
  },
  'ablage.loeschen': {
    abschnitt: 'ablage', felder: { id: ID },
    aus(a, d, v) {
      const e = entferne(a.ablage.eintraege, d.id, 'Ablage-Eintrag');
      v(`Ablage: „${kurz(e.titel || e.inhalt)}“ gelöscht`, 'ablage', null, null);
    },
  },

  'zwischenablage.update': {
    abschnitt: 'zwischenablage', felder: { id: ID, gepinnt: { typ: 'bool', pflicht: true } },
    aus(a, d, v) {
      const e = finde(a.zwischenablage.eintraege, d.id, 'Zwischenablage-Eintrag');
      e.gepinnt = d.gepinnt;
      v(`Zwischenablage: Eintrag ${d.gepinnt ? 'angepinnt' : 'gelöst'}`, 'zwischenablage', null, null);
    },
  },
  'zwischenablage.loeschen': {
    abschnitt: 'zwischenablage', felder: { id: text(100), alle: { typ: 'bool', werte: [true] } },
    aus(a, d, v) {
      if ((d.id === undefined) === (d.alle === undefined)) throw fehler(400, 'Genau eines von "id" und "alle" angeben.');
      if (d.alle) {
        a.zwischenablage.eintraege = a.zwischenablage.eintraege.filter((e) => e.gepinnt === true);
        v('Zwischenablage geleert (gepinnte bleiben)', 'zwischenablage', null, null);
        return;
      }
      entferne(a.zwischenablage.eintraege, d.id, 'Zwischenablage-Eintrag');
      v('Zwischenablage: Eintrag gelöscht', 'zwischenablage', null, null);
    },
  },

  'bewerbung.neu': {
    abschnitt: 'bewerbungen', felder: { ...BEWERBUNG_FELDER, firma: { ...BEWERBUNG_FELDER.firma, pflicht: true } },
    aus(a, d, v) {
      pruefeReiter(a, d.reiter);
      const liste = a.bewerbungen.eintraege;
      const nr = d.nr !== undefined ? d.nr : liste.reduce((m, b) => (Number.isInteger(b.nr) && b.nr > m ? b.nr : m), 0) + 1;
      const b = {
        id: neueId('b'), status: 'Offen', art: '', reiter: '', favorit: false,
        ...d, nr, firma: d.firma.trim(), erstellt: jetzt(), ereignisse: [],
      };
      liste.push(b);
      v(`Bewerbung bei „${kurz(b.firma)}“ angelegt`, 'bewerbung', null, null);
      return { id: b.id };
    },
  },
  'bewerbung.update': {
    abschnitt: 'bewerbungen', felder: { id: ID, ...BEWERBUNG_FELDER },
    aus(a, d, v) {
      const b = finde(a.bewerbungen.eintraege, d.id, 'Bewerbung');
      pruefeReiter(a, d.reiter);
      const aenderung = ohneId(d);
      b.ereignisse = Array.isArray(b.ereignisse) ? b.ereignisse : [];
      statusEreignis(b, aenderung.status);
      Object.assign(b, aenderung);
      if (aenderung.firma !== undefined) b.firma = aenderung.firma.trim();
      v(`Bewerbung bei „${kurz(b.firma)}“ geändert`, 'bewerbung', null, aenderung.status ? { status: b.status } : null);
    },
  },
  'bewerbung.loeschen': {
    abschnitt: 'bewerbungen', felder: { id: ID },
    aus(a, d, v) {
      const b = entferne(a.bewerbungen.eintraege, d.id, 'Bewerbung');
      v(`Bewerbung bei „${kurz(b.firma)}“ gelöscht`, 'bewerbung', null, null);
    },
  },
  'bewerbung.verschieben': {
    abschnitt: 'bewerbungen', felder: { ids: { typ: 'texte', pflicht: true, max: 5000 }, reiter: ID },
    aus(a, d, v) {
      const r = finde(a.bewerbungen.reiter, d.reiter, 'Reiter');
      const ziele = d.ids.map((id) => finde(a.bewerbungen.eintraege, id, 'Bewerbung'));
      for (const b of ziele) b.reiter = r.id;
      v(`${ziele.length} Bewerbungen nach „${kurz(r.name)}“ verschoben`, 'bewerbung', null, null);
    },
  },
  'bewerbung.ereignis': {
    abschnitt: 'bewerbungen',
    felder: { id: ID, art: { typ: 'text', pflicht: true, werte: EREIGNIS_ARTEN }, text: text(2000), datum: { typ: 'text', datum: true } },
    aus(a, d, v) {
      const b = finde(a.bewerbungen.eintraege, d.id, 'Bewerbung');
      const datum = d.datum || heute();
      b.ereignisse = Array.isArray(b.ereignisse) ? b.ereignisse : [];
      b.ereignisse.push({ id: neueId('ev'), datum, art: d.art, text: (d.text || '').trim() });
      // Wer nachgefragt hat, wird in 14 Tagen wieder erinnert.
      if (d.art === 'Nachgefragt') b.nachfassen = tageSpaeter(datum, NACHFASSEN_TAGE);
      v(`Bewerbung bei „${kurz(b.firma)}“: ${d.art}`, 'bewerbung', null, null);
    },
  },
  'bewerbung.ereignis.loeschen': {
    abschnitt: 'bewerbungen', felder: { id: ID, ereignis: ID },
    aus(a, d, v) {
      const b = finde(a.bewerbungen.eintraege, d.id, 'Bewerbung');
      entferne(Array.isArray(b.ereignisse) ? b.ereignisse : [], d.ereignis, 'Ereignis');
      v(`Bewerbung bei „${kurz(b.firma)}“: Ereignis gelöscht`, 'bewerbung', null, null);
    },
  },
  'bewerbung.reiter.neu': {
    abschnitt: 'bewerbungen', felder: { name: text(60, { pflicht: true, pruefe: nichtLeer }) },
    aus(a, d, v) {
      if (a.bewerbungen.reiter.length >= MAX_REITER) throw fehler(400, `Höchstens ${MAX_REITER} Reiter.`);
      const r = { id: neueId('r'), name: d.name.trim() };
      a.bewerbungen.reiter.push(r);
      v(`Bewerbungen: Reiter „${kurz(r.name)}“ angelegt`, 'bewerbung', null, null);
      return { id: r.id };
    },
  },
  'bewerbung.reiter.update': {
    abschnitt: 'bewerbungen', felder: { id: ID, name: text(60, { pflicht: true, pruefe: nichtLeer }) },
    aus(a, d, v) {
      const r = finde(a.bewerbungen.reiter, d.id, 'Reiter');
      r.name = d.name.trim();
      v(`Bewerbungen: Reiter „${kurz(r.name)}“ umbenannt`, 'bewerbung', null, null);
    },
  },
  'bewerbung.reiter.loeschen': {
    abschnitt: 'bewerbungen', felder: { id: ID },
    aus(a, d, v) {
      const r = entferne(a.bewerbungen.reiter, d.id, 'Reiter');
      for (const b of a.bewerbungen.eintraege) if (b.reiter === r.id) b.reiter = ''; // Bewerbungen bleiben
      v(`Bewerbungen: Reiter „${kurz(r.name)}“ gelöscht`, 'bewerbung', null, null);
    },
  },

  'frist.neu': {
    abschnitt: 'fristen', felder: FRIST_FELDER,
    aus(a, d, v) {
      const f = { id: neueId('f'), ...fristWerte(d), fertig: false, erledigt: null, erstellt: jetzt(), aktualisiert: jetzt() };
      a.fristen.eintraege.push(f);
      v(`Frist „${kurz(f.name)}“ angelegt`, 'frist', null, null);
      return { id: f.id };
    },
  },
  'frist.update': {
    abschnitt: 'fristen', felder: { id: ID, ...FRIST_FELDER },
    aus(a, d, v) {
      const f = finde(a.fristen.eintraege, d.id, 'Frist');
      Object.assign(f, fristWerte(d), { aktualisiert: jetzt() });
      v(`Frist „${kurz(f.name)}“ geändert`, 'frist', null, null);
    },
  },
  'frist.fertig': {
    abschnitt: 'fristen', felder: { id: ID, fertig: { typ: 'bool', pflicht: true } },
    aus(a, d, v) {
      const f = finde(a.fristen.eintraege, d.id, 'Frist');
      // Only a whole number of months above 0 rolls on; older data with a fraction or a negative
      // count is a one-off, as the client reads it.
      if (Number.isInteger(f.monate) && f.monate > 0) throw fehler(400, 'Wiederkehrende Fristen rollen von selbst weiter und werden nicht erledigt.');
      f.fertig = d.fertig;
      f.erledigt = d.fertig ? heute() : null;
      f.aktualisiert = jetzt();
      v(`Frist „${kurz(f.name)}“ ${d.fertig ? 'erledigt' : 'wieder offen'}`, 'frist', null, { erledigt: d.fertig });
    },
  },
  'frist.loeschen': {
    abschnitt: 'fristen', felder: { id: ID },
    aus(a, d, v) {
      const f = entferne(a.fristen.eintraege, d.id, 'Frist');
      v(`Frist „${kurz(f.name)}“ gelöscht`, 'frist', null, null);
    },
  },

  'einstellungen.update': {
    abschnitt: 'einstellungen', felder: { patch: { typ: 'objekt', pflicht: true } },
    aus(a, d, v) {
      const patch = pruefeVerschachtelt(d.patch, EINSTELLUNGEN, 'patch');
      if (Object.keys(patch).length === 0) throw fehler(400, 'Keine Änderung angegeben.');
      // Jeder Schlüssel des Patches ersetzt den gespeicherten ganz: Listen und Objekte kommen immer vollständig.
      Object.assign(a.einstellungen, patch);
      v(`Einstellungen geändert: ${Object.keys(patch).join(', ')}`, 'system', null, null);
    },
  },

  'chat.loeschen': {
    abschnitt: 'chats', felder: { id: ID },
    aus(a, d, v) {
      const c = entferne(a.chats.eintraege, d.id, 'Chat');
      v(`Chat „${kurz(c.titel || c.id)}“ gelöscht`, 'chat', null, null);
    },
  },
};

// ---- Gespeicherte Einträge ----
// Was in einem gespeicherten Abschnitt stehen darf, etwa in einer Sicherung, bevor sie zurückgespielt
// wird: jedes Feld nach der Regel der Aktion, die es setzt (Typ, Länge, Bereich, erlaubte Werte,
// Datum), dazu die Felder, die der Server selbst setzt. Jeder Eintrag hat eine Id als Text, die es in
// seiner Liste nur einmal gibt, und kein Text trägt ein einzelnes Surrogat. Sonst kämen Einträge
// zurück, die keine Aktion mehr ändern oder löschen kann, und Texte, die der Client nicht liest.
// Was fehlt, fehlt (die Aktionen ergänzen es); ein Verweis auf einen anderen Eintrag darf ins Leere
// zeigen wie nach dem Löschen eines Projekts, und Felder, die keine Regel kennt, bleiben, wie sie sind.
const ZEIT = { typ: 'text', max: 40, pruefe: zeitpunktFehler };
const TEXT = { typ: 'text' };
const BOOL = { typ: 'bool' };
// Regeln, die eine Aktion als Umwandlung prüft (der Betrag einer Frist), als Feldregel.
const alsRegel = (umwandlung) => (w) => {
  try {
    umwandlung(w);
    return null;
  } catch (e) {
    return e.message;
  }
};
// listen: Listen in jedem Eintrag; eine Aktion, die eine kaputte Liste selbst ersetzt (die Ereignisse
// einer Bewerbung), verlangt keine, nur gültige Einträge einer vorhandenen. imAbschnitt: die Ids
// gelten über alle Listen dieses Namens im Abschnitt (eine Aufgabe wird ohne ihr Projekt gesucht).
// max: so viele Einträge legt die Aktion höchstens an. text: eine Liste von Texten statt Einträgen.
const EINTRAEGE = {
  projekte: {
    projekte: {
      felder: { ...PROJEKT_FELDER, erstellt: ZEIT, aktualisiert: ZEIT },
      listen: {
        aufgaben: {
          felder: { id: ID, ...AUFGABE_FELDER, wer: AUFGABE_FELDER.wer_macht, wer_macht: undefined, fertig: BOOL, erstellt: ZEIT, erledigt: ZEIT },
          imAbschnitt: true,
        },
      },
    },
  },
  eingang: {
    eintraege: {
      felder: { ...AKTIONEN['eingang.update'].felder, anhaenge: AKTIONEN['eingang.neu'].felder.anhaenge, wer: WER, erstellt: ZEIT, bearbeitet: ZEIT },
    },
  },
  ablage: {
    ordner: { text: { ...AKTIONEN['ablage.ordner'].felder.neu, pruefe: nichtLeer } },
    eintraege: { felder: { id: ID, ...ABLAGE_FELDER, tags: { typ: 'texte' }, erstellt: ZEIT, aktualisiert: ZEIT } },
  },
  zwischenablage: { eintraege: { felder: { ...AKTIONEN['zwischenablage.update'].felder, gepinnt: BOOL } } },
  verlauf: {
    eintraege: {
      felder: { id: ID, zeit: ZEIT, wer: WER, text: TEXT, art: TEXT, projekt: AKTIONEN['eingang.neu'].felder.projekt, daten: { typ: 'objekt', nullErlaubt: true } },
    },
  },
  meldungen: { eintraege: { felder: { id: ID, titel: TEXT, text: TEXT, zeit: ZEIT } } },
  bewerbungen: {
    eintraege: {
      felder: { id: ID, ...BEWERBUNG_FELDER, erstellt: ZEIT },
      listen: { ereignisse: { felder: AKTIONEN['bewerbung.ereignis'].felder, ersetzbar: true } },
    },
    reiter: { felder: { id: ID, ...AKTIONEN['bewerbung.reiter.neu'].felder }, max: MAX_REITER },
  },
  fristen: {
    eintraege: {
      felder: {
        id: ID, ...FRIST_FELDER,
        betrag: { ...FRIST_FELDER.betrag, pruefe: alsRegel(betragAus) },
        erinnerung: { ...FRIST_FELDER.erinnerung, pruefe: alsRegel(erinnerungAus) },
        fertig: BOOL, erledigt: { ...ZEIT, nullErlaubt: true }, erstellt: ZEIT, aktualisiert: ZEIT,
      },
    },
  },
  chats: { eintraege: { felder: { id: ID, titel: TEXT, status: TEXT, erstellt: ZEIT, aktualisiert: ZEIT } } },
};

// Die Felder eines Eintrags; verschachtelte Objekte (die Einstellungen) Schlüssel für Schlüssel.
function pruefeFelder(wert, felder, wo) {
  for (const [k, r] of Object.entries(felder)) {
    if (!r) continue;
    if (wert[k] === undefined) {
      if (r.pflicht) throw fehler(400, `Feld "${wo}.${k}" fehlt.`);
      continue;
    }
    pruefeFeld(`${wo}.${k}`, wert[k], r);
    if (r.inhalt && wert[k] !== null) pruefeFelder(wert[k], r.inhalt, `${wo}.${k}`);
  }
}

// ids: die schon gesehenen Ids; imAbschnitt: die der Listen, deren Ids über den Abschnitt gelten.
function pruefeListe(liste, regel, wo, ids, imAbschnitt) {
  if (!Array.isArray(liste)) throw fehler(422, `„${wo}“ ist keine Liste.`);
  if (regel.max !== undefined && liste.length > regel.max) throw fehler(422, `„${wo}“ hat mehr als ${regel.max} Einträge.`);
  liste.forEach((e, i) => {
    const hier = `${wo}[${i}]`;
    if (regel.text) {
      pruefeFeld(hier, e, regel.text);
      pruefeEinmal(ids, e, hier);
      return;
    }
    if (!istObjekt(e)) throw fehler(422, `„${hier}“ ist kein Objekt.`);
    pruefeFelder(e, regel.felder, hier);
    pruefeEinmal(ids, e.id, `${hier}.id`);
    for (const [k, unter] of Object.entries(regel.listen || {})) {
      if (e[k] === undefined || e[k] === null || (unter.ersetzbar && !Array.isArray(e[k]))) continue;
      if (unter.imAbschnitt && !imAbschnitt.has(k)) imAbschnitt.set(k, new Map());
      pruefeListe(e[k], unter, `${hier}.${k}`, unter.imAbschnitt ? imAbschnitt.get(k) : new Map(), imAbschnitt);
    }
  });
}

// Ein einzelnes Surrogat ist kein Zeichen: keine Anfrage bringt eins herein (router.js), UTF-8 trägt
// es nicht, und der Client liest eine Antwort mit ihm nicht. Sucht in einem Wert jeder Tiefe ohne
// Rekursion, damit auch tief Verschachteltes nicht den Stack sprengt; wirft mit dem Ort des ersten.
function pruefeTexte(wert, wo) {
  const offen = [[wert, wo]];
  while (offen.length) {
    const [w, hier] = offen.pop();
    if (typeof w === 'string') {
      if (!w.isWellFormed()) throw fehler(422, `Feld "${hier}" ist kein gültiges UTF-8.`);
    } else if (Array.isArray(w)) {
      for (let i = w.length - 1; i >= 0; i--) offen.push([w[i], `${hier}[${i}]`]);
    } else if (istObjekt(w)) {
      const eintraege = Object.entries(w);
      for (const [k] of eintraege) if (!k.isWellFormed()) throw fehler(422, `Ein Feldname in „${hier}“ ist kein gültiges UTF-8.`);
      for (let i = eintraege.length - 1; i >= 0; i--) offen.push([eintraege[i][1], `${hier}.${eintraege[i][0]}`]);
    }
  }
}

// Prüft einen gespeicherten Abschnitt; wirft mit dem Ort des ersten Fehlers.
function pruefeAbschnitt(name, wert) {
  if (!istObjekt(wert)) throw fehler(422, `Der Abschnitt „${name}“ ist kein Objekt.`);
  pruefeTexte(wert, name);
  if (name === 'einstellungen') {
    pruefeFelder(wert, EINSTELLUNGEN, name);
    return;
  }
  const imAbschnitt = new Map();
  for (const [liste, regel] of Object.entries(EINTRAEGE[name])) pruefeListe(wert[liste], regel, `${name}.${liste}`, new Map(), imAbschnitt);
}

function verlaufSchreiber(a, wer) {
  return (textInhalt, art, projekt, daten) => {
    const e = { id: neueId('v'), zeit: jetzt(), wer, text: textInhalt, art, daten: daten === undefined ? null : daten };
    if (projekt) e.projekt = projekt;
    const liste = a.verlauf.eintraege;
    liste.push(e);
    if (liste.length > MAX_VERLAUF) liste.splice(0, liste.length - MAX_VERLAUF);
  };
}

function fuehreAus(kern, anfrage) {
  const k = pruefeObjekt(anfrage.koerper, {
    typ: text(100, { pflicht: true }),
    daten: { typ: 'objekt', pflicht: true },
    wer: WER,
  });
  const aktion = Object.prototype.hasOwnProperty.call(AKTIONEN, k.typ) ? AKTIONEN[k.typ] : null;
  if (!aktion) throw fehler(400, `Unbekannte Aktion „${k.typ}“.`);
  const daten = pruefeObjekt(k.daten, aktion.felder);
  const wer = k.wer || 'ich';
  let verlauf = false;
  const ergebnis = kern.store.aendere((kopie) => {
    const a = kopie.abschnitte;
    const schreibe = verlaufSchreiber(a, wer);
    return aktion.aus(a, daten, (...eintrag) => { verlauf = true; schreibe(...eintrag); }, wer);
  });
  kern.ereignisse.aenderung(aktion.abschnitt, wer, anfrage.sitzung.id);
  if (verlauf) kern.ereignisse.verlaufGeaendert(wer);
  return { ergebnis: ergebnis === undefined ? null : ergebnis };
}

// Die Lesezugriffe senden den fertigen Text jedes Abschnitts aus dem Store.
function abschnitt(kern, name) {
  return ['{"daten":', ...kern.store.leseStuecke(name), '}'];
}

function registriere(router, kern) {
  router.route('GET', '/api/alles', () => {
    const stuecke = [];
    for (const name of ABSCHNITTE) stuecke.push(stuecke.length ? ',' : '{', `${JSON.stringify(name)}:`, ...abschnitt(kern, name));
    stuecke.push(`,"konfig":${JSON.stringify(konfig.fuerClient(kern.konfig))}}`);
    return jsonStuecke(stuecke);
  });
  router.route('GET', '/api/daten/', (a) => {
    const name = a.pfad.slice('/api/daten/'.length);
    if (!ABSCHNITTE.includes(name)) throw fehler(404, `Unbekannter Abschnitt „${name}“.`);
    return jsonStuecke(abschnitt(kern, name));
  }, { praefix: true });
  router.route('POST', '/api/aktion', (a) => fuehreAus(kern, a));
}

module.exports = { registriere, pruefeAbschnitt, pruefeTexte, AKTIONEN, EINSTELLUNGEN };
