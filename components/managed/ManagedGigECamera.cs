namespace OrvixManaged
{
    // The GigE Vision features are properties made from the feature table (FeatureTable.cs).
    public partial class ManagedGigECamera : ManagedCameraBase
    {
        public ManagedGigECamera()
        {
        }

        public override string KindName
        {
            get { return "GigE camera"; }
        }

        internal override int NativeKind
        {
            get { return CameraEntry.KindGigECamera; }
        }

        // The current address in dotted form.
        public string IpAddress
        {
            get { return Dotted(GevCurrentIPAddress); }
        }

        // "01:23:45:67:89:ab".
        public string MacAddress
        {
            get { return Colons(GevDeviceMACAddress); }
        }
    }
}
