#!/usr/bin/env node
// Decodes Sparkplug B payloads with the independent decoder of the npm
// package sparkplug-payload: reads lines "TOPIC HEX" (mosquitto_sub -F
// '%t %x'; other lines are passed over) from standard input and writes one JSON line per payload,
// {"topic":..., "payload":...}, its 64-bit numbers as plain numbers. A
// payload that does not decode is written as {"topic":..., "error":...}.
'use strict';
const sparkplug = require('sparkplug-payload').get('spBv1.0');
const readline = require('readline');

function plain(key, value) {
  if (value && typeof value === 'object' && typeof value.toNumber === 'function') return value.toNumber();
  return value;
}

const lines = readline.createInterface({ input: process.stdin });
lines.on('line', (line) => {
  const space = line.indexOf(' ');
  if (space < 0) return;
  const topic = line.slice(0, space);
  if (!topic.startsWith('spBv1.0/')) return;   // mosquitto_sub -d's own lines
  const hex = line.slice(space + 1).trim();
  try {
    const payload = sparkplug.decodePayload(Buffer.from(hex, 'hex'));
    process.stdout.write(JSON.stringify({ topic, payload }, plain) + '\n');
  } catch (e) {
    process.stdout.write(JSON.stringify({ topic, error: String(e) }) + '\n');
  }
});
