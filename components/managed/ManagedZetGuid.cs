using System.Globalization;

namespace OrvixManaged
{
    // A class rather than a struct so arrays of it can carry null entries.
    public class ManagedZetGuid
    {
        public uint value0;
        public uint value1;
        public uint value2;
        public uint value3;

        public ManagedZetGuid()
        {
        }

        public ManagedZetGuid(uint value0, uint value1, uint value2, uint value3)
        {
            this.value0 = value0;
            this.value1 = value1;
            this.value2 = value2;
            this.value3 = value3;
        }

        public override string ToString()
        {
            // Built piecewise: a format item followed by "}}" misparses the closing brace.
            return "{" + Hex(value0) + "-" + Hex(value1) + "-" + Hex(value2) + "-" + Hex(value3) + "}";
        }

        private static string Hex(uint value)
        {
            return value.ToString("x8", CultureInfo.InvariantCulture);
        }
    }
}
