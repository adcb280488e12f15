using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;
using System.Text;
using System.Threading;

namespace OrvixManaged.Gui
{
    /// <summary>
    /// The host's notifications of one control dialog, handed to the native function it gave on
    /// one thread of their own (for the process), in order: no host code runs on the window thread
    /// or a camera session, so none can hold up the window, and a host callback may call the
    /// dialog back.
    /// </summary>
    internal sealed class ControlNotices
    {
        private const int KindClosed = 1;
        private const int KindSettingChanged = 2;

        [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
        private delegate void Notify(long key, int kind, byte[] feature, byte[] value);

        private static readonly object sync = new object();
        private static readonly Queue<Action> pending = new Queue<Action>();
        private static Thread thread;

        private readonly Notify notify;
        private readonly long key;

        public ControlNotices(IntPtr function, long key)
        {
            notify = (Notify)Marshal.GetDelegateForFunctionPointer(function, typeof(Notify));
            this.key = key;
        }

        public void Closed()
        {
            Enqueue(KindClosed, "", "");
        }

        public void SettingChanged(string feature, string value)
        {
            Enqueue(KindSettingChanged, feature, value);
        }

        private void Enqueue(int kind, string feature, string value)
        {
            byte[] f = Utf8(feature), v = Utf8(value);
            lock (sync)
            {
                pending.Enqueue(() => notify(key, kind, f, v));
                if (thread == null)
                {
                    // Unnamed: the runtime keeps a named thread's native name after it has ended.
                    thread = new Thread(Deliver) { IsBackground = true };
                    thread.Start();
                }
                Monitor.Pulse(sync);
            }
        }

        private static void Deliver()
        {
            while (true)
            {
                Action next;
                lock (sync)
                {
                    while (pending.Count == 0)
                    {
                        Monitor.Wait(sync);
                    }
                    next = pending.Dequeue();
                }
                try
                {
                    next();
                }
                catch (Exception)
                {
                    // The native side catches the host's failures; nothing else is expected here,
                    // and the thread must keep going for the other dialogs.
                }
            }
        }

        private static byte[] Utf8(string text)
        {
            return Encoding.UTF8.GetBytes((text ?? "") + "\0");
        }
    }
}
