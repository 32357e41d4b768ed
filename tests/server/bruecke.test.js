'use strict';
// PC-Brücke: Schlüssel, Einrichtung ohne Fragen, Verbindung, Autostart, Neustart; der Tunnel
// über ein sshd auf 127.0.0.1 mit dem eingeschränkten Schlüssel.
const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('crypto');
const fs = require('fs');
const net = require('net');
const os = require('os');
const path = require('path');
const { spawn, spawnSync, execFileSync } = require('child_process');
const h = require('./hilfen');

const APP = 'test-token-eins-aaaaaaaaaaaaaaaa';
const BRUECKE = 'bruecken-schluessel-cccccccccccccccc';

function storeMitBruecke() {
  const s = h.eingerichteterStore();
  s.sitzungen.push({ id: 's-bruecke', hash: crypto.createHash('sha256').update(BRUECKE).digest('hex'), art: 'bruecke',
    name: 'PC-Brücke', dauerhaft: true, erstellt: new Date().toISOString() });
  return s;
}

// Der Baum, wie die App ihn in den Ordner "bruecke" schreibt (hier nur, was die Brücke braucht).
function brueckenOrdner() {
  const ordner = path.join(h.tempOrdner(), 'bruecke');
  fs.cpSync(path.join(h.BAUM, 'scripts'), path.join(ordner, 'scripts'), { recursive: true });
  return ordner;
}

function skript(ordner, name, argumente, env, vorab = []) {
  return spawnSync(process.execPath, [...vorab, path.join(ordner, 'scripts', name), ...argumente],
    { cwd: ordner, env: h.umgebung(env), encoding: 'utf8', timeout: 30000 });
}

// Das Einrichtungsskript, wie es unter Windows läuft: nur dort legt es den Startup-Eintrag an.
// Die Brücke, die es startet, läuft ohne diese Täuschung.
function alsWindows() {
  const datei = path.join(h.tempOrdner(), 'als-windows.js');
  fs.writeFileSync(datei, "Object.defineProperty(process, 'platform', { value: 'win32' });\n");
  return ['--require', datei];
}

async function warteBis(bedingung, ms = 10000) {
  const ende = Date.now() + ms;
  while (Date.now() < ende) {
    if (await bedingung()) return true;
    await new Promise((r) => setTimeout(r, 100));
  }
  return false;
}

const verbunden = async (server) => (await h.anfrage(server, 'GET', '/api/bruecke', { token: APP })).json.verbunden;

test('Schlüssel nur mit offenem Tresor und nicht für eine Brücke', async (t) => {
  const server = await h.starteServer({ store: storeMitBruecke() });
  t.after(() => server.stoppe());
  let r = await h.anfrage(server, 'POST', '/api/zugang/schluessel', { token: APP, koerper: { name: 'PC-Brücke' } });
  assert.equal(r.status, 423);
  const schritt = await h.frischerSchritt();
  r = await h.anfrage(server, 'POST', '/api/entsperren', { token: APP, koerper: { passwort: h.PASSWORT, code: h.totp(h.GEHEIMNIS, schritt) } });
  assert.equal(r.status, 200, r.text);
  r = await h.anfrage(server, 'POST', '/api/zugang/schluessel', { token: APP, koerper: { name: 'PC-Brücke' } });
  assert.equal(r.status, 200);
  assert.match(r.json.schluessel, /^[A-Za-z0-9_-]{40,}$/);
  assert.equal((await h.anfrage(server, 'GET', '/api/bruecke', { token: r.json.schluessel })).status, 200);
  r = await h.anfrage(server, 'POST', '/api/zugang/schluessel', { token: BRUECKE, koerper: {} });
  assert.equal(r.status, 403, 'eine Brücke stellt keine Schlüssel aus, auch ohne Tresor nicht');
});

test('Einrichtung ohne Fragen: .env, Autostart, Verbindung, Neustart und Stopp', async (t) => {
  const server = await h.starteServer({ store: storeMitBruecke() });
  t.after(() => server.stoppe());
  const ordner = brueckenOrdner();
  const appdata = h.tempOrdner();
  const strom = await h.oeffneStrom(server, APP);
  t.after(() => strom.schliesse());
  t.after(() => skript(ordner, 'bruecke.js', ['--stopp'], {}));

  const windows = alsWindows();
  fs.writeFileSync(path.join(ordner, '.env'), 'TW_RDP_TUNNEL=alt@bleibt\r\nTW_SCHLUESSEL=alt\r\n');
  const r = skript(ordner, 'bruecke-einrichten.js', ['--auto', '--sprache', 'de'],
    { TW_SERVER: `${server.basis}/`, TW_SCHLUESSEL: BRUECKE, TW_AUTOSTART: '1', APPDATA: appdata }, windows);
  assert.equal(r.status, 0, r.stderr + r.stdout);
  assert.ok(!(r.stdout + r.stderr).includes(BRUECKE), 'der Schlüssel steht in keiner Ausgabe');
  const env = fs.readFileSync(path.join(ordner, '.env'), 'utf8');
  assert.equal(env, `TW_RDP_TUNNEL=alt@bleibt\nTW_SERVER=${server.basis}\nTW_SCHLUESSEL=${BRUECKE}\nTW_AUTOSTART=1\n`);
  assert.equal(fs.statSync(path.join(ordner, '.env')).mode & 0o077, 0, '.env nur für den Benutzer');
  const eintrag = path.join(appdata, 'Microsoft', 'Windows', 'Start Menu', 'Programs', 'Startup', 'Morva-Quellwerk-Bruecke.vbs');
  assert.match(fs.readFileSync(eintrag, 'utf8'), /start\.bat/);

  assert.ok(await warteBis(() => verbunden(server)), 'die Brücke ist verbunden');
  const e = await strom.warte((x) => x.name === 'bruecke' && x.daten.verbunden);
  assert.equal(e.daten.name, os.hostname());
  const log = fs.readFileSync(path.join(ordner, 'bruecke.log'), 'utf8');
  assert.ok(!log.includes(BRUECKE), 'der Schlüssel steht nicht im Protokoll');

  // Start beendet die laufende Brücke zuerst: danach läuft genau eine neue.
  const alt = Number(fs.readFileSync(path.join(ordner, 'bruecke.pid'), 'utf8'));
  assert.equal(skript(ordner, 'bruecke.js', ['--start'], {}).status, 0);
  const neu = Number(fs.readFileSync(path.join(ordner, 'bruecke.pid'), 'utf8'));
  assert.notEqual(neu, alt);
  assert.throws(() => process.kill(alt, 0), 'die alte Brücke ist beendet');
  assert.ok(await warteBis(() => verbunden(server)));

  // Ein gelöschter Autostart-Eintrag entsteht neu, aber nur unter Windows: anderswo legt die App
  // den Eintrag des Systems an, und kein Windows-Ordner entsteht, auch nicht im Arbeitsordner.
  fs.unlinkSync(eintrag);
  assert.equal(skript(ordner, 'bruecke-einrichten.js', ['--nur-autostart'], { APPDATA: appdata }).status, 0);
  assert.ok(!fs.existsSync(eintrag));
  assert.equal(skript(ordner, 'bruecke-einrichten.js', ['--nur-autostart'], { APPDATA: '' }).status, 0);
  assert.ok(!fs.existsSync(path.join(ordner, 'Microsoft')));
  assert.equal(skript(ordner, 'bruecke-einrichten.js', ['--nur-autostart'], { APPDATA: appdata }, windows).status, 0);
  assert.ok(fs.existsSync(eintrag));

  assert.equal(skript(ordner, 'bruecke.js', ['--stopp'], {}).status, 0);
  assert.ok(await warteBis(async () => !(await verbunden(server))), 'nach dem Stopp getrennt');
  assert.ok(!fs.existsSync(path.join(ordner, 'bruecke.pid')));
});

// Nach einem Absturz oder Neustart des PCs nennt die PID-Datei oft ein anderes Programm.
test('Start und Stopp beenden nur die Brücke, nicht ein anderes Programm mit der Nummer der PID-Datei', async (t) => {
  const server = await h.starteServer({ store: storeMitBruecke() });
  t.after(() => server.stoppe());
  const ordner = brueckenOrdner();
  const pidDatei = path.join(ordner, 'bruecke.pid');
  const fremd = spawn(process.execPath, ['-e', 'setTimeout(() => {}, 60000)'], { stdio: 'ignore' });
  t.after(() => fremd.kill('SIGKILL'));
  // Ein Signal der Brücke zeigt sich erst, wenn dieser Prozess sein Kind abholt.
  const fremdEnde = new Promise((r) => fremd.on('exit', () => r('beendet')));
  for (const art of ['--stopp', '--start']) {
    fs.writeFileSync(pidDatei, `${fremd.pid}\n`);
    assert.equal(skript(ordner, 'bruecke.js', [art], { TW_SERVER: server.basis, TW_SCHLUESSEL: BRUECKE }).status, 0, art);
    const lage = await Promise.race([fremdEnde, new Promise((r) => setTimeout(() => r('läuft'), 1000))]);
    assert.equal(lage, 'läuft', `${art} ließ das andere Programm laufen`);
  }
  assert.equal(skript(ordner, 'bruecke.js', ['--stopp'], {}).status, 0);
  // Die Brücke im Vordergrund, mit dem Pfad relativ zu ihrem Ordner: ein Start beendet sie.
  const alt = spawn(process.execPath, [path.join('scripts', 'bruecke.js')], {
    cwd: ordner, env: h.umgebung({ TW_SERVER: server.basis, TW_SCHLUESSEL: BRUECKE }), stdio: 'ignore',
  });
  t.after(() => alt.kill('SIGKILL'));
  const beendet = new Promise((r) => alt.on('exit', r));
  const pidIst = (pid) => { try { return Number(fs.readFileSync(pidDatei, 'utf8')) === pid; } catch (e) { return false; } };
  assert.ok(await warteBis(() => pidIst(alt.pid)), 'sie schrieb ihre PID');
  assert.equal(skript(ordner, 'bruecke.js', ['--start'], { TW_SERVER: server.basis, TW_SCHLUESSEL: BRUECKE }).status, 0);
  await beendet;
  assert.equal(skript(ordner, 'bruecke.js', ['--stopp'], {}).status, 0);
  assert.ok(!fs.existsSync(pidDatei));
});

test('Einrichtung scheitert mit einem lesbaren Grund in der letzten Zeile', async (t) => {
  const server = await h.starteServer({ store: storeMitBruecke() });
  t.after(() => server.stoppe());
  const ordner = brueckenOrdner();
  for (const [env, grund] of [
    [{ TW_SERVER: server.basis, TW_SCHLUESSEL: 'falscher-schluessel-dddddddddddddd' }, 'Der Server nimmt den Schlüssel nicht an.'],
    [{ TW_SERVER: 'ftp://x', TW_SCHLUESSEL: BRUECKE }, 'TW_SERVER muss eine http- oder https-Adresse sein.'],
    [{ TW_SERVER: server.basis, TW_SCHLUESSEL: 'kurz' }, 'TW_SCHLUESSEL fehlt oder ist ungültig.'],
  ]) {
    const r = skript(ordner, 'bruecke-einrichten.js', ['--auto', '--sprache', 'de'], env);
    assert.equal(r.status, 1);
    assert.equal((r.stdout + r.stderr).trim().split('\n').pop(), grund);
    assert.ok(!fs.existsSync(path.join(ordner, '.env')));
  }
  const r = skript(ordner, 'bruecke-einrichten.js', ['--auto', '--sprache', 'en'], { TW_SERVER: 'x', TW_SCHLUESSEL: BRUECKE });
  assert.equal(r.stderr.trim(), 'TW_SERVER must be an http or https address.');
  assert.equal(skript(ordner, 'bruecke-einrichten.js', ['--nur-autostart'], {}).status, 1, 'ohne .env kein Autostart');
});

test('ein Schlüssel, den der Server nicht mehr annimmt, beendet die Brücke mit einer Zeile im Protokoll', async (t) => {
  const store = storeMitBruecke();
  store.zugang.totp = null;
  const server = await h.starteServer({ store });
  t.after(() => server.stoppe());
  await h.entsperre(server, APP);
  const ordner = brueckenOrdner();
  for (const [fall, schluessel, widerrufe] of [
    ['widerrufen, während sie verbunden ist', BRUECKE, async () => {
      assert.ok(await warteBis(() => verbunden(server)), 'die Brücke ist verbunden');
      const w = await h.anfrage(server, 'POST', '/api/zugang/widerrufen', { token: APP, koerper: { id: 's-bruecke' } });
      assert.equal(w.status, 200, w.text);
    }],
    ['von Anfang an unbekannt', 'falscher-schluessel-dddddddddddddd', null],
  ]) {
    const kind = spawn(process.execPath, [path.join(ordner, 'scripts', 'bruecke.js')], {
      cwd: ordner, env: h.umgebung({ TW_SERVER: server.basis, TW_SCHLUESSEL: schluessel }), stdio: ['ignore', 'pipe', 'pipe'],
    });
    t.after(() => kind.kill());
    let ausgabe = '';
    kind.stdout.on('data', (d) => { ausgabe += d; });
    kind.stderr.on('data', (d) => { ausgabe += d; });
    const ende = new Promise((fertig) => kind.on('exit', fertig));
    if (widerrufe) await widerrufe();
    const code = await Promise.race([ende, new Promise((fertig) => setTimeout(() => fertig('läuft noch'), 8000))]);
    assert.equal(code, 1, `${fall}: ${ausgabe}`);
    const zeilen = ausgabe.trim().split('\n');
    const abgelehnt = zeilen.filter((z) => z.includes('401'));
    assert.equal(abgelehnt.length, 1, `${fall}: ${ausgabe}`);
    assert.match(abgelehnt[0], /^\S+ Der Server nimmt den Schlüssel nicht mehr an \(HTTP 401\)\. Die Brücke hört auf; richte sie in der App neu ein\.$/);
    assert.equal(zeilen.at(-1), abgelehnt[0], `${fall}: die letzte Zeile`);
    assert.ok(!fs.existsSync(path.join(ordner, 'bruecke.pid')), fall);
    assert.equal(await verbunden(server), false, fall);
  }
});

test('Tunnelziele nach der Regel der App', () => {
  const { zerlegeZiel } = require(path.join(h.BAUM, 'scripts', 'rdp-tunnel.js'));
  const faelle = [
    ['ich@server.example', { benutzer: 'ich', host: 'server.example', port: 22 }],
    ['ich@server.example:2222', { benutzer: 'ich', host: 'server.example', port: 2222 }],
    ['ich@fe80::1', { benutzer: 'ich', host: 'fe80::1', port: 22 }],
    ['ich@a@b', null], ['-oProxyCommand=x@host', null], ['ich@-host', null], ['@host', null], ['ich@', null],
    ['ich host@x', null], ['ich@host:0', null], ['ich@host:x', null], ['ohne-at', null],
  ];
  for (const [ziel, erwartet] of faelle) assert.deepEqual(zerlegeZiel(ziel), erwartet, ziel);
});

const SSHD = '/usr/sbin/sshd';

function freierPort() {
  return new Promise((ok) => {
    const s = net.createServer().listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => ok(port));
    });
  });
}

test('Tunnel durch ein sshd auf 127.0.0.1 mit dem eingeschränkten Schlüssel', { skip: !fs.existsSync(SSHD) && 'kein sshd' }, async (t) => {
  const ordner = brueckenOrdner();
  const tmp = h.tempOrdner();
  fs.chmodSync(tmp, 0o700);
  execFileSync('ssh-keygen', ['-q', '-t', 'ed25519', '-N', '', '-f', path.join(tmp, 'host')]);
  execFileSync('ssh-keygen', ['-q', '-t', 'ed25519', '-N', '', '-C', 'tw-rdp-tunnel PC', '-f', path.join(tmp, 'tw_rdp_tunnel')]);
  const oeffentlich = fs.readFileSync(path.join(tmp, 'tw_rdp_tunnel.pub'), 'utf8').trim();
  const erlaubt = path.join(tmp, 'authorized_keys');
  const [sshPort, fernPort, andererPort] = [await freierPort(), await freierPort(), await freierPort()];

  const vps = path.join(h.BAUM, 'scripts', 'vps-rdp-einrichten.sh');
  for (let i = 0; i < 2; i++) {
    execFileSync('bash', [vps, oeffentlich, String(fernPort)], { env: { ...process.env, TW_AUTHORIZED_KEYS: erlaubt } });
  }
  const zeilen = fs.readFileSync(erlaubt, 'utf8').trim().split('\n');
  assert.equal(zeilen.length, 1, 'ein zweites Eintragen ersetzt die Zeile');
  assert.match(zeilen[0], new RegExp(`^restrict,port-forwarding,permitlisten="127.0.0.1:${fernPort}"`));
  assert.throws(() => execFileSync('bash', [vps, 'command="x" ssh-ed25519 AAAA'], { env: { ...process.env, TW_AUTHORIZED_KEYS: erlaubt }, stdio: 'pipe' }));

  fs.mkdirSync('/run/sshd', { recursive: true });
  const konfig = path.join(tmp, 'sshd_config');
  fs.writeFileSync(konfig, [
    `Port ${sshPort}`, 'ListenAddress 127.0.0.1', `HostKey ${path.join(tmp, 'host')}`, `AuthorizedKeysFile ${erlaubt}`,
    'PasswordAuthentication no', 'KbdInteractiveAuthentication no', 'UsePAM no', 'StrictModes no',
    'PermitRootLogin prohibit-password', `PidFile ${path.join(tmp, 'sshd.pid')}`, 'AllowTcpForwarding yes',
  ].join('\n') + '\n');
  const sshd = spawn(SSHD, ['-D', '-e', '-f', konfig], { stdio: ['ignore', 'ignore', 'pipe'] });
  let sshdLog = '';
  sshd.stderr.on('data', (d) => { sshdLog += d; });
  t.after(() => sshd.kill());
  assert.ok(await warteBis(() => new Promise((ok) => {
    const s = net.connect(sshPort, '127.0.0.1', () => { s.destroy(); ok(true); }).on('error', () => ok(false));
  })), `sshd lauscht: ${sshdLog}`);

  // Der Stellvertreter des RDP-Ports: antwortet mit einem Gruß.
  const rdp = net.createServer((s) => s.end('RDP-Stellvertreter\n')).listen(0, '127.0.0.1');
  await new Promise((ok) => rdp.once('listening', ok));
  t.after(() => rdp.close());

  const benutzer = os.userInfo().username;
  const env = {
    TW_RDP_TUNNEL: `${benutzer}@127.0.0.1:${sshPort}`, TW_RDP_SCHLUESSEL: path.join(tmp, 'tw_rdp_tunnel'),
    TW_RDP_FERNPORT: String(fernPort), TW_RDP_ZIEL: `127.0.0.1:${rdp.address().port}`,
  };
  const tunnel = spawn(process.execPath, [path.join(ordner, 'scripts', 'rdp-tunnel.js')], { cwd: ordner, env: h.umgebung(env), stdio: ['ignore', 'pipe', 'pipe'] });
  let tunnelLog = '';
  tunnel.stderr.on('data', (d) => { tunnelLog += d; });
  t.after(() => tunnel.kill());

  let gruss = '';
  assert.ok(await warteBis(() => new Promise((ok) => {
    const s = net.connect(fernPort, '127.0.0.1');
    let d = '';
    s.on('data', (x) => { d += x; });
    s.on('end', () => { gruss = d; ok(d.length > 0); });
    s.on('error', () => ok(false));
  }), 15000), `Tunnel steht: ${tunnelLog} ${sshdLog}`);
  assert.equal(gruss, 'RDP-Stellvertreter\n');

  // Derselbe Schlüssel darf nichts anderes: keine andere Weiterleitung, keinen Befehl.
  const anders = { ...env, TW_RDP_FERNPORT: String(andererPort) };
  const r = spawnSync(process.execPath, [path.join(ordner, 'scripts', 'rdp-tunnel.js')], { cwd: ordner, env: h.umgebung(anders), encoding: 'utf8', timeout: 20000 });
  assert.notEqual(r.status, 0, 'eine andere Weiterleitung wird abgelehnt');
  const befehl = spawnSync('ssh', ['-o', 'BatchMode=yes', '-o', 'StrictHostKeyChecking=no', '-o', 'UserKnownHostsFile=/dev/null',
    '-i', path.join(tmp, 'tw_rdp_tunnel'), '-p', String(sshPort), `${benutzer}@127.0.0.1`, 'echo', 'geoeffnet'], { encoding: 'utf8', timeout: 20000 });
  assert.ok(!befehl.stdout.includes('geoeffnet'), 'kein Befehl');
});
