using System.Runtime.InteropServices;

namespace OrvixManaged
{
    internal static partial class CameraEntry
    {
        internal const int TransportSimulated = 0;
        internal const int TransportGigEVision = 1;
        internal const int TransportUSB3Vision = 2;

        [DllImport(Library, EntryPoint = "OrvixCamera_BoundTransport")]
        private static extern int BoundTransportNative(ulong token, out int transport, byte[] error,
                                                       int errorSize);

        // How the bound camera reaches its device (TransportSimulated, ...).
        internal static int BoundTransport(ulong token)
        {
            var error = new byte[ErrorSize];
            int transport;
            Check(BoundTransportNative(token, out transport, error, error.Length), error);
            return transport;
        }
    }
}
