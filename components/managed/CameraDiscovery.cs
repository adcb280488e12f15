using System;
using System.Collections.Generic;
using System.Globalization;

namespace OrvixManaged
{
    /// <summary>One camera as discovery lists it.</summary>
    public sealed class DiscoveredCamera
    {
        public const int Simulated = 0;
        public const int GigEVision = 1;
        public const int USB3Vision = 2;

        public ManagedZetGuid Guid;
        public int Transport;
        public string Vendor;
        public string Model;
        public string Serial;
        public string Address;

        // As Orvix::CameraState counts them; set by the discovery with states and the watch.
        public const int Available = 0;
        public const int InUse = 1;
        public const int OtherSubnet = 2;
        public const int Unreachable = 3;
        public const int NoAccess = 4;
        public int State;
        public string Reason = "";
        public string InterfaceName = "";
        public string InterfaceAddress = "";
        public string MacAddress = "";
        public string InterfaceMask = "";

        public bool CanOpen
        {
            get { return State == Available; }
        }

        // The state in a few words, for a list.
        public string StateText
        {
            get
            {
                switch (State)
                {
                    case Available: return "available";
                    case InUse: return "in use";
                    case OtherSubnet: return "on another subnet";
                    case Unreachable: return "unreachable";
                    case NoAccess: return "no access";
                    default: return "unknown state";
                }
            }
        }

        // What a person reads in a list, e.g. "Aravis Fake (GigE) #GV01 at 127.0.0.2".
        public string DisplayName
        {
            get
            {
                string name = Model.StartsWith(Vendor, StringComparison.Ordinal) || Vendor.Length == 0
                    ? Model : Vendor + " " + Model;
                string kind = Transport == GigEVision ? "GigE" : Transport == USB3Vision ? "USB3" : "simulated";
                string text = name + " (" + kind + ") #" + Serial;
                return Address.Length == 0 ? text : text + " at " + Address;
            }
        }
    }

    /// <summary>
    /// The camera library's discovery, through its native entry: every GigE Vision and USB3
    /// Vision device that answers, then the simulated devices the host asked for.
    /// </summary>
    public static class CameraDiscovery
    {
        // Blocks for as long as discovery takes (about a second): call it off a window's thread.
        public static DiscoveredCamera[] Run()
        {
            var cameras = new List<DiscoveredCamera>();
            foreach (string line in CameraEntry.Discover().Split('\n'))
            {
                string[] fields = line.Split('\t');
                if (fields.Length != 6)
                {
                    continue;
                }
                cameras.Add(new DiscoveredCamera
                {
                    Guid = ParseGuid(fields[0]),
                    Transport = int.Parse(fields[1], CultureInfo.InvariantCulture),
                    Vendor = fields[2],
                    Model = fields[3],
                    Serial = fields[4],
                    Address = fields[5],
                });
            }
            return cameras.ToArray();
        }

        // Every camera with its state and the interface that found it.
        public static DiscoveredCamera[] RunWithStates()
        {
            return ParseStates(CameraEntry.DiscoverStates());
        }

        // Lines as the camera entry's discovery with states writes them; lines that are not
        // whole are passed over.
        public static DiscoveredCamera[] ParseStates(string lines)
        {
            var cameras = new List<DiscoveredCamera>();
            foreach (string line in lines.Split('\n'))
            {
                DiscoveredCamera camera = FromFields(line.Split('\t'), 0);
                if (camera != null)
                {
                    cameras.Add(camera);
                }
            }
            return cameras.ToArray();
        }

        // Gives a GigE camera on another subnet (or any GigE camera) the address until it restarts:
        // FORCEIP for its MAC address, sent only on the interface that found it. Blocks for up to
        // a second: call it off a window's thread.
        public static void ForceAddress(DiscoveredCamera camera, string address, string mask, string gateway)
        {
            CameraEntry.ForceAddress(camera.InterfaceName, camera.InterfaceAddress, camera.MacAddress,
                                     address, mask, gateway);
        }

        // A line of the entry's discovery with states, from field `start` on; null for one that
        // is not whole.
        internal static DiscoveredCamera FromFields(string[] fields, int start)
        {
            if (fields.Length != start + 12)
            {
                return null;
            }
            return new DiscoveredCamera
            {
                Guid = ParseGuid(fields[start]),
                Transport = int.Parse(fields[start + 1], CultureInfo.InvariantCulture),
                Vendor = fields[start + 2],
                Model = fields[start + 3],
                Serial = fields[start + 4],
                Address = fields[start + 5],
                State = int.Parse(fields[start + 6], CultureInfo.InvariantCulture),
                Reason = fields[start + 7],
                InterfaceName = fields[start + 8],
                InterfaceAddress = fields[start + 9],
                MacAddress = fields[start + 10],
                InterfaceMask = fields[start + 11],
            };
        }

        // "01234567-89ab-cdef-0011-223344556677", as the library writes it.
        private static ManagedZetGuid ParseGuid(string text)
        {
            string hex = text.Replace("-", "");
            return new ManagedZetGuid(Word(hex, 0), Word(hex, 8), Word(hex, 16), Word(hex, 24));
        }

        private static uint Word(string hex, int start)
        {
            return uint.Parse(hex.Substring(start, 8), NumberStyles.AllowHexSpecifier, CultureInfo.InvariantCulture);
        }
    }
}
