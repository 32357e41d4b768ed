#!/usr/bin/env node
'use strict';
// Hält den SSH-Rückwärtstunnel, über den der Server den Remotedesktop dieses PCs erreicht:
// ssh -R 127.0.0.1:<fern>:<ziel> zu TW_RDP_TUNNEL ("benutzer@server" oder "benutzer@server:port")
// mit dem Schlüssel TW_RDP_SCHLUESSEL. Einstellungen aus .env, die Umgebung gewinnt.
//   TW_RDP_FERNPORT  Port auf dem Server (Standard 13389, nur auf 127.0.0.1 des Servers)
//   TW_RDP_ZIEL      was weitergeleitet wird (Standard 127.0.0.1:3389)
const { spawn } = require('child_process');
const path = require('path');
const { liesEnv, WURZEL } = require('./bruecke');

const TEIL = /^[A-Za-z0-9._:-]+$/;

// Die Regel der App: zwei nicht leere Teile, keiner beginnt mit "-" (sonst läse ssh sie als Option).
function zerlegeZiel(ziel) {
  const at = ziel.indexOf('@');
  if (at < 0) return null;
  const benutzer = ziel.slice(0, at);
  const rest = ziel.slice(at + 1);
  for (const t of [benutzer, rest]) if (!t || t.startsWith('-') || !TEIL.test(t)) return null;
  // Genau ein ":" trennt einen Port ab; mehrere sind eine IPv6-Adresse ohne Port.
  const teile = rest.split(':');
  if (teile.length === 2) {
    const port = Number(teile[1]);
    if (!teile[0] || !Number.isInteger(port) || port < 1 || port > 65535) return null;
    return { benutzer, host: teile[0], port };
  }
  return { benutzer, host: rest, port: 22 };
}

function ssh(umgebung) {
  if (umgebung.TW_SSH) return umgebung.TW_SSH;
  if (process.platform === 'win32') return path.join(umgebung.SystemRoot || 'C:\\Windows', 'System32', 'OpenSSH', 'ssh.exe');
  return '/usr/bin/ssh';
}

function argumente(e) {
  const z = zerlegeZiel(String(e.TW_RDP_TUNNEL || ''));
  if (!z) throw new Error('TW_RDP_TUNNEL muss so aussehen: benutzer@server');
  if (!e.TW_RDP_SCHLUESSEL) throw new Error('TW_RDP_SCHLUESSEL fehlt');
  const fern = Number(e.TW_RDP_FERNPORT || 13389);
  if (!Number.isInteger(fern) || fern < 1 || fern > 65535) throw new Error('TW_RDP_FERNPORT ist kein Port');
  const ziel = String(e.TW_RDP_ZIEL || '127.0.0.1:3389');
  if (!/^[A-Za-z0-9.[\]:-]+:\d{1,5}$/.test(ziel)) throw new Error('TW_RDP_ZIEL muss host:port sein');
  return [
    '-N', '-T',
    '-o', 'BatchMode=yes',
    '-o', 'ExitOnForwardFailure=yes',
    '-o', 'ServerAliveInterval=30',
    '-o', 'ServerAliveCountMax=3',
    '-o', 'StrictHostKeyChecking=accept-new',
    '-o', `UserKnownHostsFile=${path.join(WURZEL, 'rdp_known_hosts')}`,
    '-o', 'IdentitiesOnly=yes',
    '-i', e.TW_RDP_SCHLUESSEL,
    '-p', String(z.port),
    '-R', `127.0.0.1:${fern}:${ziel}`,
    '--', `${z.benutzer}@${z.host}`,
  ];
}

function main() {
  const e = { ...liesEnv(), ...Object.fromEntries(Object.entries(process.env).filter(([k]) => k.startsWith('TW_'))) };
  let args;
  try {
    args = argumente(e);
  } catch (f) {
    console.error(f.message);
    process.exit(1);
  }
  const kind = spawn(ssh(process.env), args, { stdio: 'inherit', windowsHide: true });
  kind.on('error', (f) => {
    console.error(`ssh startet nicht: ${f.message}`);
    process.exit(1);
  });
  kind.on('exit', (code) => process.exit(code === null ? 1 : code));
  const ende = () => kind.kill('SIGTERM');
  process.on('SIGTERM', ende);
  process.on('SIGINT', ende);
  // Endet die Brücke ohne Signal (Windows), soll der Tunnel nicht verwaist weiterlaufen.
  const eltern = process.ppid;
  setInterval(() => {
    try { process.kill(eltern, 0); } catch (f) { if (f.code !== 'EPERM') ende(); }
  }, 5000).unref();
}

if (require.main === module) main();

module.exports = { zerlegeZiel, argumente };
