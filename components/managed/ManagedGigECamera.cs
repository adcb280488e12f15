namespace OrvixManaged
{
    public class ManagedGigECamera : ManagedCameraBase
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

        public string IpAddress
        {
            get { return Text(CameraEntry.IpAddress); }
        }

        public string MacAddress
        {
            get { return Text(CameraEntry.MacAddress); }
        }

        public long PacketSize
        {
            get { return (long)Number(CameraEntry.PacketSize); }
            set { SetNumber(CameraEntry.PacketSize, value); }
        }
    }
}
