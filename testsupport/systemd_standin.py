#!/usr/bin/python3
"""A private system bus with a systemd manager stand-in, for the service control tests.

usage: systemd_standin.py SPEC_JSON

SPEC_JSON: {"unitDir": "/path", "units": [{"name": "x.service", "exec": ["/usr/sbin/x", "--arg"],
"fragment": "/path/x.service", "unitFileState": "disabled", "denied": false}]}. Starting or stopping a
unit marked denied fails with AccessDenied, as it does for a caller the manager's policy refuses. Reload picks up new "*.service"
files in unitDir, as the real manager picks up installed unit files. The script starts a private
dbus-daemon, runs python3-dbusmock's systemd template on it, adds what the template lacks (LoadUnit,
EnableUnitFiles, DisableUnitFiles, Reload, the units' FragmentPath, UnitFileState and ExecStart),
then prints "DBUS_SYSTEM_BUS_ADDRESS=<address>" and waits. Closing its standard input ends the mock
and the bus. It never talks to the machine's own bus.
"""
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile

# Nothing here may reach the machine's bus: forget any address inherited from the caller before the
# private bus sets its own.
os.environ.pop('DBUS_SYSTEM_BUS_ADDRESS', None)
os.environ.pop('DBUS_SESSION_BUS_ADDRESS', None)

import dbus  # noqa: E402
import dbusmock  # noqa: E402
from dbusmock import DBusTestCase  # noqa: E402

SYSTEMD = 'org.freedesktop.systemd1'
MANAGER_PATH = '/org/freedesktop/systemd1'
MANAGER = SYSTEMD + '.Manager'
UNIT = SYSTEMD + '.Unit'
SERVICE = SYSTEMD + '.Service'

# The manager loads any name; one without a unit file comes back with LoadState "not-found".
LOAD_UNIT = '''
name = str(args[0])
if name in self.units:
    ret = self.units[name]
else:
    path = '/org/freedesktop/systemd1/unit/' + name.replace('.', '_').replace('-', '_')
    if path not in objects:
        self.AddObject(path, 'org.freedesktop.systemd1.Unit',
                       {'Id': name, 'Names': [name], 'LoadState': 'not-found', 'ActiveState': 'inactive',
                        'FragmentPath': '', 'UnitFileState': ''}, [])
    ret = dbus.ObjectPath(path)
'''

SET_FILE_STATE = '''
def set_file_state(self, names, state):
    changes = []
    for n in names:
        p = self.units.get(str(n))
        if p is None:
            raise dbus.exceptions.DBusException('Unit file %s does not exist.' % n,
                                                name='org.freedesktop.DBus.Error.FileNotFound')
        objects[p].UpdateProperties('org.freedesktop.systemd1.Unit', {'UnitFileState': state})
        changes.append(dbus.Struct(('symlink' if state == 'enabled' else 'unlink',
                                    '/etc/systemd/system/multi-user.target.wants/' + str(n), ''),
                                   signature='sss'))
    return dbus.Array(changes, signature='(sss)')
'''

ENABLE = SET_FILE_STATE + '''
ret = (dbus.Boolean(False), set_file_state(self, args[0], 'enabled'))
'''

DISABLE = SET_FILE_STATE + '''
ret = set_file_state(self, args[0], 'disabled')
'''

# StartUnit and StopUnit as the template has them, but refusing denied units as polkit would.
START_STOP = '''
name = str(args[0])
if name in self.denied:
    raise dbus.exceptions.DBusException('Access denied', name='org.freedesktop.DBus.Error.AccessDenied')
if name not in self.units:
    raise dbus.exceptions.DBusException('Unit %s not found.' % name, name='org.freedesktop.systemd1.NoSuchUnit')
objects[self.units[name]].UpdateProperties('org.freedesktop.systemd1.Unit', {'ActiveState': STATE})
ret = dbus.ObjectPath('/org/freedesktop/systemd1/job/1')
'''

RELOAD = '''
import shlex
def exec_start(argv):
    zero = dbus.UInt64(0)
    entry = dbus.Struct((argv[0], dbus.Array(argv, signature='s'), dbus.Boolean(False), zero, zero, zero, zero,
                         dbus.UInt32(0), dbus.Int32(0), dbus.Int32(0)), signature='sasbttttuii')
    return dbus.Array([entry], signature='(sasbttttuii)')

if self.unit_dir:
    for f in sorted(os.listdir(self.unit_dir)):
        if not f.endswith('.service') or f in self.units:
            continue
        self.AddMockUnit(f)
        unit = objects[self.units[f]]
        unit.AddProperties('org.freedesktop.systemd1.Unit',
                           {'FragmentPath': os.path.join(self.unit_dir, f), 'UnitFileState': 'disabled'})
        with open(os.path.join(self.unit_dir, f)) as file:
            for line in file:
                if line.startswith('ExecStart='):
                    unit.AddProperties('org.freedesktop.systemd1.Service',
                                       {'ExecStart': exec_start(shlex.split(line[len('ExecStart='):]))})
self.UpdateProperties('org.freedesktop.systemd1.Manager',
                      {'TestReloads': dbus.UInt32(int(self.Get('org.freedesktop.systemd1.Manager', 'TestReloads')) + 1)})
'''


def exec_start(argv):
    zero = dbus.UInt64(0)
    entry = dbus.Struct((argv[0], dbus.Array(argv, signature='s'), dbus.Boolean(False), zero, zero, zero, zero,
                         dbus.UInt32(0), dbus.Int32(0), dbus.Int32(0)), signature='sasbttttuii')
    return dbus.Array([entry], signature='(sasbttttuii)')


def main():
    spec = json.loads(sys.argv[1]) if len(sys.argv) > 1 else {}
    units = spec.get('units', [])
    # dbusmock keeps the bus configuration in a temporary folder that its teardown does not always
    # remove; giving it a folder of our own, removed on the way out, leaves nothing behind.
    scratch = tempfile.mkdtemp(prefix='k4200-standin-')
    tempfile.tempdir = scratch
    try:
        run(spec, units)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def run(spec, units):
    DBusTestCase.start_system_bus()
    address = os.environ['DBUS_SYSTEM_BUS_ADDRESS']
    daemon = None
    try:
        daemon, manager = DBusTestCase.spawn_server_template('systemd', {}, stdout=subprocess.DEVNULL)
        mock = dbus.Interface(manager, dbusmock.MOCK_IFACE)
        mock.AddProperty(MANAGER, 'TestReloads', dbus.UInt32(0))
        mock.AddMethod(MANAGER, 'LoadUnit', 's', 'o', LOAD_UNIT)
        mock.AddMethod(MANAGER, 'EnableUnitFiles', 'asbb', 'ba(sss)', ENABLE)
        mock.AddMethod(MANAGER, 'DisableUnitFiles', 'asb', 'a(sss)', DISABLE)
        mock.AddMethod(MANAGER, 'Reload', '', '', RELOAD)
        mock.AddMethod(MANAGER, 'TestSetUnitDir', 's', '', 'self.unit_dir = str(args[0])')
        mock.AddMethod(MANAGER, 'TestDeny', 'as', '', 'self.denied = set(str(a) for a in args[0])')
        mock.TestDeny(dbus.Array([u['name'] for u in units if u.get('denied')], signature='s'),
                     dbus_interface=MANAGER)
        mock.AddMethod(MANAGER, 'StartUnit', 'ss', 'o', START_STOP.replace('STATE', "'active'"))
        mock.AddMethod(MANAGER, 'StopUnit', 'ss', 'o', START_STOP.replace('STATE', "'inactive'"))
        mock.TestSetUnitDir(spec.get('unitDir', ''), dbus_interface=MANAGER)
        bus = DBusTestCase.get_dbus(system_bus=True)
        for unit in units:
            name = unit['name']
            mock.AddMockUnit(name)
            path = MANAGER_PATH + '/unit/' + name.replace('.', '_').replace('-', '_')
            unit_mock = dbus.Interface(bus.get_object(SYSTEMD, path), dbusmock.MOCK_IFACE)
            unit_mock.AddProperties(UNIT, {'FragmentPath': unit.get('fragment', ''),
                                           'UnitFileState': unit.get('unitFileState', 'disabled')})
            if 'exec' in unit:
                unit_mock.AddProperties(SERVICE, {'ExecStart': exec_start(unit['exec'])})
        print('DBUS_SYSTEM_BUS_ADDRESS=' + address, flush=True)
        signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
        sys.stdin.read()
    finally:
        if daemon is not None:
            daemon.terminate()
            daemon.wait()
        DBusTestCase.tearDownClass()


if __name__ == '__main__':
    main()
