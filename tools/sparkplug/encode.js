#!/usr/bin/env node
// Encodes a Sparkplug B payload with the npm package sparkplug-payload, as a
// host application would: the payload's JSON (e.g. {"timestamp":1,"metrics":
// [{"name":"Node Control/Rebirth","type":"Boolean","value":true}]}) as the
// one argument, the protobuf bytes on standard output.
'use strict';
const sparkplug = require('sparkplug-payload').get('spBv1.0');
process.stdout.write(Buffer.from(sparkplug.encodePayload(JSON.parse(process.argv[2]))));
