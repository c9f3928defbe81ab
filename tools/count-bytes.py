#!/usr/bin/env python3
"""A TCP relay that counts the bytes going to its clients, for tools/web-cpu.sh:

    count-bytes.py LISTEN_PORT TARGET_PORT COUNT_FILE

listens on 127.0.0.1:LISTEN_PORT, relays each connection to 127.0.0.1:TARGET_PORT
and keeps COUNT_FILE holding the bytes relayed to the clients so far (written
twice a second). It ends on SIGTERM.
"""
import asyncio
import os
import signal
import sys

total = 0


async def pipe(reader, writer, counted):
    global total
    try:
        while True:
            data = await reader.read(65536)
            if not data:
                break
            if counted:
                total += len(data)
            writer.write(data)
            await writer.drain()
    except (ConnectionError, OSError):
        pass
    finally:
        writer.close()


async def serve(target, client_reader, client_writer):
    try:
        reader, writer = await asyncio.open_connection("127.0.0.1", target)
    except OSError:
        client_writer.close()
        return
    await asyncio.gather(pipe(client_reader, writer, False), pipe(reader, client_writer, True))


async def main(listen, target, path):
    server = await asyncio.start_server(lambda r, w: serve(target, r, w), "127.0.0.1", listen)
    stop = asyncio.Event()
    asyncio.get_running_loop().add_signal_handler(signal.SIGTERM, stop.set)
    async with server:
        while not stop.is_set():
            with open(path + ".new", "w") as f:
                f.write("%d\n" % total)
            os.replace(path + ".new", path)
            try:
                await asyncio.wait_for(stop.wait(), 0.5)
            except asyncio.TimeoutError:
                pass


if __name__ == "__main__":
    asyncio.run(main(int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]))
