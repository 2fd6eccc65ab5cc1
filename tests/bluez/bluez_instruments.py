'''python-dbusmock template: BlueZ 5.66 with the product line's instruments in range.

The stock bluez5 template plus what a serial-port (SPP) client needs, answered as bluetoothd
5.66 answers:

- AgentManager1 and ProfileManager1 remember who registered what (the caller's bus name), so
  Device1.Pair asks the pairing caller's own agent first and the default agent only otherwise,
  and ConnectProfile hands the socket to the caller's Profile1.
- Device1.Pair asks the agent for a PIN (RequestPinCode) and compares it with the instrument's.
- Device1.ConnectProfile makes a socket pair, passes one end to the client's
  Profile1.NewConnection and the other to the project's instrument emulator
  (`vandrel-cli emulate --fd N`), and replies once the client has taken the socket. Like
  bluetoothd it keeps its own copy of the client's end until the profile is unregistered, the
  profile is disconnected or the device is removed: a client that only closes its descriptor
  leaves the link up, as it would with a real radio.
- Adapter1.StartDiscovery brings back instruments in range that RemoveDevice had removed (after
  the delay ForgetInstrument set, or never for one out of range).

Template parameters: {"emulator": "/path/to/vandrel-cli"}.

Mock methods (org.bluez.Mock): AddInstrument, SetInstrumentName, SetDevicePaired, DropLink,
SetAdapterPowered, ForgetInstrument, InstrumentInfo, AgentInfo. Instrument behaviours:
  ok          pairs with the right PIN, connects, serves the emulator
  refuse      ConnectProfile fails with br-connection-refused
  pagetimeout Pair fails with ConnectionAttemptFailed, ConnectProfile with
              br-connection-page-timeout (instrument switched off)
  silent      ConnectProfile never answers (the client's own timer must end it)
  pairhang    Pair never answers until CancelPairing
'''
import os
import shlex
import signal
import socket
import subprocess

import dbus
import dbus.service
from gi.repository import GLib

from dbusmock import OBJECT_MANAGER_IFACE, mockobject
from dbusmock.templates import bluez5 as base
from dbusmock.templates.bluez5 import *  # noqa: F401,F403  (the stock Mock methods)

BLUEZ_MOCK_IFACE = base.BLUEZ_MOCK_IFACE
DEVICE_IFACE = base.DEVICE_IFACE
ADAPTER_IFACE = base.ADAPTER_IFACE
SPP_UUID = '00001101-0000-1000-8000-00805f9b34fb'

# Everything the template keeps between calls lives on the /org/bluez object (see load()).


def _state():
    return mockobject.objects['/org/bluez']


def _err(name, message):
    return dbus.exceptions.DBusException(message, name=name)


def _emit_changed(obj, iface, changed):
    for key, value in changed.items():
        obj.props[iface][key] = value
    obj.EmitSignal(dbus.PROPERTIES_IFACE, 'PropertiesChanged', 'sa{sv}as', [iface, changed, []])


def _device_path(adapter, address):
    return '/org/bluez/%s/dev_%s' % (adapter, address.upper().replace(':', '_'))


def _instrument(address):
    for inst in _state().instruments.values():
        if inst['address'].upper() == address.upper():
            return inst
    raise _err('org.bluez.Mock.NoSuchDevice', 'no instrument ' + address)


# ---- agents and profiles, per caller --------------------------------------------------------

@dbus.service.method(base.AGENT_MANAGER_IFACE, in_signature='os', out_signature='',
                     sender_keyword='sender')
def _register_agent(self, path, capability, sender=None):
    key = (str(sender), str(path))
    if key in self.agents:
        raise _err('org.bluez.Error.AlreadyExists', 'Already Exists')
    self.agents.append(key)
    self.agent_log.append(('register', str(sender), str(path), str(capability)))


@dbus.service.method(base.AGENT_MANAGER_IFACE, in_signature='o', out_signature='',
                     sender_keyword='sender')
def _unregister_agent(self, path, sender=None):
    key = (str(sender), str(path))
    if key not in self.agents:
        raise _err('org.bluez.Error.DoesNotExist', 'Does Not Exist')
    self.agents.remove(key)
    if self.default_agent == key:
        self.default_agent = None
    self.agent_log.append(('unregister', str(sender), str(path), ''))


@dbus.service.method(base.AGENT_MANAGER_IFACE, in_signature='o', out_signature='',
                     sender_keyword='sender')
def _request_default_agent(self, path, sender=None):
    key = (str(sender), str(path))
    if key not in self.agents:
        raise _err('org.bluez.Error.DoesNotExist', 'Does Not Exist')
    self.default_agent = key
    self.agent_log.append(('default', str(sender), str(path), ''))


@dbus.service.method(base.PROFILE_MANAGER_IFACE, in_signature='osa{sv}', out_signature='',
                     sender_keyword='sender')
def _register_profile(self, path, uuid, options, sender=None):
    key = (str(sender), str(path))
    if key in self.profiles:
        raise _err('org.bluez.Error.AlreadyExists', 'Already Exists')
    self.profiles[key] = {'uuid': str(uuid).lower(), 'options': dict(options)}


@dbus.service.method(base.PROFILE_MANAGER_IFACE, in_signature='o', out_signature='',
                     sender_keyword='sender')
def _unregister_profile(self, path, sender=None):
    key = (str(sender), str(path))
    if key not in self.profiles:
        raise _err('org.bluez.Error.DoesNotExist', 'Does Not Exist')
    del self.profiles[key]
    # bluetoothd closes the connections of a profile that goes away, and abandons its attempts
    for inst in list(self.instruments.values()):
        if inst['link'] and inst['link']['profile'] == key:
            _close_link(inst)
        if inst['pending_connect'] and inst['pending_connect']['profile'] == key:
            pending = inst['pending_connect']
            inst['pending_connect'] = None
            pending['error'](_err('org.bluez.Error.Failed', 'br-connection-canceled'))


def _set_method(obj, iface, name, fn):
    obj.methods.setdefault(iface, {})[name] = (fn._dbus_in_signature, fn._dbus_out_signature,
                                               '', fn)


# ---- the emulated link -----------------------------------------------------------------------

def _close_link(inst):
    link = inst['link']
    if not link:
        return
    inst['link'] = None
    try:
        link['client_copy'].close()
    except OSError:
        pass
    if link['process'].poll() is None:
        link['process'].send_signal(signal.SIGTERM)
    device = mockobject.objects.get(inst['path'])
    if device is not None:
        _emit_changed(device, DEVICE_IFACE, {'Connected': dbus.Boolean(False, variant_level=1)})


def _start_emulator(inst):
    ours, theirs = socket.socketpair(socket.AF_UNIX, socket.SOCK_STREAM)
    args = [_state().emulator, 'emulate', '--fd', str(ours.fileno())]
    args += shlex.split(inst['emulator_args'])
    process = subprocess.Popen(args, pass_fds=[ours.fileno()], stdin=subprocess.DEVNULL)
    ours.close()
    return process, theirs


# ---- Device1 methods of an instrument ----------------------------------------------------------

@dbus.service.method(DEVICE_IFACE, in_signature='', out_signature='', sender_keyword='sender',
                     async_callbacks=('reply', 'error'))
def _pair(device, sender=None, reply=None, error=None):
    state = _state()
    inst = state.instruments[device.__dbus_object_path__]
    inst['pair_calls'] += 1
    if device.props[DEVICE_IFACE]['Paired']:
        error(_err('org.bluez.Error.AlreadyExists', 'Already Paired'))
        return
    if inst['behaviour'] == 'pagetimeout':
        error(_err('org.bluez.Error.ConnectionAttemptFailed', 'Page Timeout'))
        return
    if inst['behaviour'] == 'pairhang':
        inst['pending_pair'] = error
        return
    # bluetoothd asks the agent of the caller first, then the default agent
    agent = next((a for a in state.agents if a[0] == str(sender)), None) or state.default_agent
    if agent is None:
        error(_err('org.bluez.Error.AuthenticationFailed', 'Authentication Failed'))
        return
    inst['pin_requests'] += 1

    def pin_received(pin):
        if str(pin) != inst['pin']:
            error(_err('org.bluez.Error.AuthenticationFailed', 'Authentication Failed'))
            return
        _emit_changed(device, DEVICE_IFACE, {'Paired': dbus.Boolean(True, variant_level=1),
                                             'Bonded': dbus.Boolean(True, variant_level=1)})
        reply()

    def pin_refused(exc):
        inst['agent_errors'].append(exc.get_dbus_name())
        error(_err('org.bluez.Error.AuthenticationFailed', 'Authentication Failed'))

    dbus.SystemBus().call_async(agent[0], agent[1], 'org.bluez.Agent1', 'RequestPinCode', 'o',
                                [dbus.ObjectPath(device.__dbus_object_path__)],
                                pin_received, pin_refused, timeout=10)


@dbus.service.method(DEVICE_IFACE, in_signature='', out_signature='')
def _cancel_pairing(device):
    inst = _state().instruments[device.__dbus_object_path__]
    inst['cancel_pairing_calls'] += 1
    pending, inst['pending_pair'] = inst['pending_pair'], None
    if pending:
        pending(_err('org.bluez.Error.AuthenticationCanceled', 'Authentication Canceled'))


@dbus.service.method(DEVICE_IFACE, in_signature='s', out_signature='', sender_keyword='sender',
                     async_callbacks=('reply', 'error'))
def _connect_profile(device, uuid, sender=None, reply=None, error=None):
    state = _state()
    inst = state.instruments[device.__dbus_object_path__]
    inst['connect_calls'] += 1
    uuid = str(uuid).lower()
    profile = next((k for k, v in state.profiles.items()
                    if k[0] == str(sender) and v['uuid'] == uuid), None)
    if profile is None:
        error(_err('org.bluez.Error.NotAvailable', 'br-connection-profile-unavailable'))
        return
    inst['security'] = bool(state.profiles[profile]['options'].get('RequireAuthentication', True))
    if inst['link'] or inst['pending_connect']:
        error(_err('org.bluez.Error.InProgress', 'br-connection-busy'))
        return
    behaviour = inst['behaviour']
    if behaviour == 'pagetimeout':
        error(_err('org.bluez.Error.Failed', 'br-connection-page-timeout'))
        return
    if behaviour == 'refuse':
        error(_err('org.bluez.Error.Failed', 'br-connection-refused'))
        return
    if behaviour == 'silent':
        inst['pending_connect'] = {'profile': profile, 'error': error}
        return
    if not device.props[DEVICE_IFACE]['Paired']:
        # the instrument's serial port needs an authenticated link; with no PIN for it the
        # authentication fails and the RFCOMM connection is refused
        error(_err('org.bluez.Error.Failed', 'br-connection-refused'))
        return

    process, client_end = _start_emulator(inst)
    link = {'profile': profile, 'client_copy': client_end, 'process': process}
    inst['link'] = link

    def taken():
        _emit_changed(device, DEVICE_IFACE, {'Connected': dbus.Boolean(True, variant_level=1)})
        reply()

    def refused(exc):
        if inst['link'] is link:
            _close_link(inst)
        error(_err('org.bluez.Error.Failed', 'br-connection-create-socket'))

    dbus.SystemBus().call_async(profile[0], profile[1], 'org.bluez.Profile1', 'NewConnection',
                                'oha{sv}', [dbus.ObjectPath(device.__dbus_object_path__),
                                            dbus.types.UnixFd(client_end), {}],
                                taken, refused, timeout=10)


@dbus.service.method(DEVICE_IFACE, in_signature='s', out_signature='')
def _disconnect_profile(device, uuid):
    inst = _state().instruments[device.__dbus_object_path__]
    link = inst['link']
    if not link:
        return
    dbus.SystemBus().call_async(link['profile'][0], link['profile'][1], 'org.bluez.Profile1',
                                'RequestDisconnection', 'o',
                                [dbus.ObjectPath(device.__dbus_object_path__)],
                                lambda: None, lambda exc: None, timeout=5)
    _close_link(inst)


@dbus.service.method(DEVICE_IFACE, in_signature='', out_signature='')
def _disconnect(device):
    _close_link(_state().instruments[device.__dbus_object_path__])


# ---- Adapter1 ------------------------------------------------------------------------------------

@dbus.service.method(ADAPTER_IFACE, in_signature='o', out_signature='')
def _remove_device(adapter, path):
    path = str(path)
    if path not in mockobject.objects:
        raise _err('org.bluez.Error.DoesNotExist', 'Does Not Exist')
    inst = _state().instruments.get(path)
    if inst:
        _close_link(inst)
        inst['removed'] = True
    adapter.RemoveObject(path)
    mockobject.objects['/'].EmitSignal(OBJECT_MANAGER_IFACE, 'InterfacesRemoved', 'oas',
                                       [dbus.ObjectPath(path), [DEVICE_IFACE]])


@dbus.service.method(ADAPTER_IFACE, in_signature='', out_signature='')
def _start_discovery(adapter):
    if not adapter.props[ADAPTER_IFACE]['Powered']:
        raise _err('org.bluez.Error.NotReady', 'Resource Not Ready')
    # the stock method expects a filter set before; bluetoothd needs none
    adapter.props[ADAPTER_IFACE].setdefault('DiscoveryFilter', None)
    base.StartDiscovery(adapter)
    # an inquiry finds again the instruments in range that were removed (unpaired)
    for inst in list(_state().instruments.values()):
        if not inst['removed'] or inst['adapter_path'] != adapter.__dbus_object_path__:
            continue
        delay = inst['reappear_ms']
        if delay == 0:
            _add_instrument_object(inst)
        elif delay > 0 and not inst['reappear_pending']:
            inst['reappear_pending'] = True
            GLib.timeout_add(delay, _reappear, inst)


def _reappear(inst):
    inst['reappear_pending'] = False
    if inst['removed'] and inst['adapter_path'] in mockobject.objects:
        _add_instrument_object(inst)
    return False


# ---- mock control ----------------------------------------------------------------------------

def _add_instrument_object(inst):
    state = _state()
    root = mockobject.objects['/']
    base.AddDevice(root, inst['adapter'], inst['address'], inst['name'])
    device = mockobject.objects[inst['path']]
    if not inst['name']:
        # no name yet: bluetoothd has no Name property until the remote name request answers
        del device.props[DEVICE_IFACE]['Name']
    inst['removed'] = False
    _set_method(device, DEVICE_IFACE, 'Pair', _pair)
    _set_method(device, DEVICE_IFACE, 'CancelPairing', _cancel_pairing)
    _set_method(device, DEVICE_IFACE, 'ConnectProfile', _connect_profile)
    _set_method(device, DEVICE_IFACE, 'DisconnectProfile', _disconnect_profile)
    _set_method(device, DEVICE_IFACE, 'Disconnect', _disconnect)
    # what an inquiry result adds after the object appears
    _emit_changed(device, DEVICE_IFACE, {
        'Class': dbus.UInt32(0x1F00, variant_level=1),
        'UUIDs': dbus.Array([SPP_UUID], signature='s', variant_level=1),
        'LegacyPairing': dbus.Boolean(True, variant_level=1),
        'RSSI': dbus.Int16(-60, variant_level=1),
    })
    state.instruments[inst['path']] = inst


@dbus.service.method(BLUEZ_MOCK_IFACE, in_signature='ssssss', out_signature='s')
def AddInstrument(self, adapter, address, name, pin, behaviour, emulator_args):
    '''An instrument in range. name '' = no name known yet; emulator_args: vandrel-cli emulate
    options (--model, --legacy, faults).'''
    path = _device_path(adapter, address)
    inst = {
        'adapter': str(adapter), 'adapter_path': '/org/bluez/' + str(adapter),
        'address': str(address).upper(), 'path': path, 'name': str(name), 'pin': str(pin),
        'behaviour': str(behaviour) or 'ok', 'emulator_args': str(emulator_args),
        'pair_calls': 0, 'pin_requests': 0, 'connect_calls': 0, 'cancel_pairing_calls': 0,
        'agent_errors': [], 'security': None, 'link': None, 'pending_connect': None,
        'pending_pair': None, 'removed': False, 'reappear_ms': 0, 'reappear_pending': False,
    }
    _add_instrument_object(inst)
    return path


@dbus.service.method(BLUEZ_MOCK_IFACE, in_signature='ss', out_signature='')
def SetInstrumentName(self, address, name):
    '''The remote name arrives late (a PropertiesChanged after the device was reported).'''
    inst = _instrument(address)
    inst['name'] = str(name)
    _emit_changed(mockobject.objects[inst['path']], DEVICE_IFACE,
                  {'Name': dbus.String(name, variant_level=1),
                   'Alias': dbus.String(name, variant_level=1)})


@dbus.service.method(BLUEZ_MOCK_IFACE, in_signature='ssb', out_signature='')
def SetDevicePaired(self, adapter, address, paired):
    '''Any device (instrument or not) paired before the program started.'''
    device = mockobject.objects[_device_path(adapter, address)]
    _emit_changed(device, DEVICE_IFACE, {'Paired': dbus.Boolean(paired, variant_level=1)})


@dbus.service.method(BLUEZ_MOCK_IFACE, in_signature='s', out_signature='')
def DropLink(self, address):
    '''The instrument goes away in the middle of an exchange (switched off, out of range).'''
    inst = _instrument(address)
    link = inst['link']
    if link:
        link['process'].kill()
        link['process'].wait()
    _close_link(inst)


@dbus.service.method(BLUEZ_MOCK_IFACE, in_signature='si', out_signature='')
def ForgetInstrument(self, address, reappear_ms):
    '''bluetoothd forgets the instrument (its object goes, as after RemoveDevice); a discovery
    reports it again reappear_ms after it starts, or never when reappear_ms < 0 (out of range).'''
    inst = _instrument(address)
    inst['reappear_ms'] = int(reappear_ms)
    if inst['removed']:
        return
    _close_link(inst)
    inst['removed'] = True
    mockobject.objects['/'].RemoveObject(inst['path'])
    mockobject.objects['/'].EmitSignal(OBJECT_MANAGER_IFACE, 'InterfacesRemoved', 'oas',
                                       [dbus.ObjectPath(inst['path']), [DEVICE_IFACE]])


@dbus.service.method(BLUEZ_MOCK_IFACE, in_signature='sb', out_signature='')
def SetAdapterPowered(self, adapter, powered):
    _emit_changed(mockobject.objects['/org/bluez/' + adapter], ADAPTER_IFACE,
                  {'Powered': dbus.Boolean(powered, variant_level=1)})


@dbus.service.method(BLUEZ_MOCK_IFACE, in_signature='s', out_signature='a{sv}')
def InstrumentInfo(self, address):
    '''What happened to the instrument, for the tests to check.'''
    inst = _instrument(address)
    device = mockobject.objects.get(inst['path'])
    link = inst['link']
    return dbus.Dictionary({
        'present': dbus.Boolean(device is not None),
        'paired': dbus.Boolean(bool(device is not None and device.props[DEVICE_IFACE]['Paired'])),
        'pair_calls': dbus.Int32(inst['pair_calls']),
        'pin_requests': dbus.Int32(inst['pin_requests']),
        'connect_calls': dbus.Int32(inst['connect_calls']),
        'cancel_pairing_calls': dbus.Int32(inst['cancel_pairing_calls']),
        'agent_errors': dbus.Array(inst['agent_errors'], signature='s'),
        'authenticated': dbus.Boolean(bool(inst['security'])),
        'link_held': dbus.Boolean(link is not None),
        'emulator_running': dbus.Boolean(link is not None and link['process'].poll() is None),
    }, signature='sv')


@dbus.service.method(BLUEZ_MOCK_IFACE, in_signature='', out_signature='a{sv}')
def AgentInfo(self):
    '''Registered agents and profiles now, whether any was made the default, the registrations.'''
    state = _state()
    return dbus.Dictionary({
        'agents': dbus.Int32(len(state.agents)),
        'profiles': dbus.Int32(len(state.profiles)),
        'default_requested': dbus.Boolean(any(e[0] == 'default' for e in state.agent_log)),
        'registrations': dbus.Int32(sum(1 for e in state.agent_log if e[0] == 'register')),
    }, signature='sv')


def load(mock, parameters):
    base.load(mock, parameters)
    state = _state()
    state.emulator = str(parameters.get('emulator', 'vandrel-cli'))
    state.agents = []          # (sender, path), in registration order
    state.default_agent = None
    state.agent_log = []
    state.profiles = {}        # (sender, path) -> {'uuid', 'options'}
    state.instruments = {}     # device path -> instrument record
    _set_method(state, base.AGENT_MANAGER_IFACE, 'RegisterAgent', _register_agent)
    _set_method(state, base.AGENT_MANAGER_IFACE, 'UnregisterAgent', _unregister_agent)
    _set_method(state, base.AGENT_MANAGER_IFACE, 'RequestDefaultAgent', _request_default_agent)
    _set_method(state, base.PROFILE_MANAGER_IFACE, 'RegisterProfile', _register_profile)
    _set_method(state, base.PROFILE_MANAGER_IFACE, 'UnregisterProfile', _unregister_profile)


@dbus.service.method(BLUEZ_MOCK_IFACE, in_signature='ss', out_signature='s')
def AddAdapter(self, device_name, system_name):  # noqa: F811  (the stock one, plus our methods)
    path = base.AddAdapter(self, device_name, system_name)
    adapter = mockobject.objects[path]
    _set_method(adapter, ADAPTER_IFACE, 'RemoveDevice', _remove_device)
    _set_method(adapter, ADAPTER_IFACE, 'StartDiscovery', _start_discovery)
    return path


@dbus.service.method(BLUEZ_MOCK_IFACE, in_signature='', out_signature='')
def CloseLinks(self):
    '''Ends every instrument link and its emulator (before a Reset between tests).'''
    for inst in list(_state().instruments.values()):
        _close_link(inst)
